/*
 * Turns JSON bytes into a LightingSnapshot, or into one line of text naming the first thing found
 * wrong. decode parses the bytes and hands the root object to Read<LightingSnapshot>, which pulls
 * its fields by key through a Reader; nested objects go through Reader::Record to the Read
 * specialization of their own type. Each level passes down a Where, a stack-held link to the level
 * above, so a path is spelled out only when Fail needs it. Fail throws, which abandons half-filled
 * values at whatever depth, and decode turns the exception into the returned text.
 */
#include "app/stores/lighting_snapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>
#include <limits>

namespace lumora::app {
namespace {

// Carries the finished message from Fail to decode, the one place that catches it. It holds text
// and no Where, because the links die as the stack unwinds.
struct DecodeError {
  QString text;
};

// Where in the document a value sits; written out only for an error.
struct Where {
  // Points at a Where on a caller's stack and owns nothing, so a link must not be kept beyond the
  // call that holds its parent.
  const Where* parent = nullptr;
  const char* key = nullptr;  // a member's name, or null for an element at `index`
  qsizetype index = 0;

  // Recurses to the parent first, so the path grows from the root down. Links for key "cameras",
  // index 2 and key "name" give "cameras", then "cameras[2]", then "cameras[2].name".
  QString text() const {
    QString out = parent != nullptr ? parent->text() : QString();
    if (key == nullptr) return out + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    if (!out.isEmpty()) out += QLatin1Char('.');
    return out + QLatin1String(key);
  }
};

// Never returns, so code after a failed check may rely on that check having passed.
[[noreturn]] void Fail(const Where& at, const char* what) {
  throw DecodeError{at.text() + QStringLiteral(": ") + QLatin1String(what)};
}

// Reads one object's members by name; `path` says where the object sits, for errors.
class Reader {
 public:
  // `path` is kept as a pointer and must outlive the Reader; null marks the root object, whose
  // keys then start the path.
  Reader(const QJsonObject& object, const Where* path) : object_(object), path_(path) {}

  // The caller names T and passes the matching static reader, as in Required<bool>("isBusy",
  // &Reader::Bool). A missing key and a null get different messages, and both stop here, so `read`
  // is not called with null.
  template <class T>
  T Required(const char* key, T (*read)(const QJsonValue&, const Where&)) const {
    // A named local, because nested reads link their own Where to it while `read` runs.
    const Where at = Path(key);
    const auto it = object_.constFind(QLatin1String(key));
    if (it == object_.constEnd()) Fail(at, "key missing");
    if (it->isNull()) Fail(at, "value missing");
    return read(*it, at);
  }
  // Missing and null both give nullopt, but a value that is present must still be of the right
  // kind: "measured": null leaves the field unset, while "measured": 1 fails the whole document.
  template <class T>
  std::optional<T> Optional(const char* key, T (*read)(const QJsonValue&, const Where&)) const {
    const auto it = object_.constFind(QLatin1String(key));
    if (it == object_.constEnd() || it->isNull()) return std::nullopt;
    return read(*it, Path(key));
  }

  static qint64 Int(const QJsonValue& v, const Where& at) {
    // NaN stands in for anything that is not a number, so the one test below rejects wrong kinds
    // and bad numbers alike. 3.0 passes and gives 3; 2.5 fails because trunc gives 2. The bound
    // also keeps the cast to qint64 defined.
    const double d = v.isDouble() ? v.toDouble() : std::nan("");
    // Integral and inside what a double holds exactly.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > 9007199254740992.0)
      Fail(at, "wrong type, expected an integer");
    return static_cast<qint64>(d);
  }
  // JSON has a single number kind, so a whole number such as 1 is accepted here too. No range is
  // checked.
  static double Double(const QJsonValue& v, const Where& at) {
    if (!v.isDouble()) Fail(at, "wrong type, expected a number");
    return v.toDouble();
  }
  static bool Bool(const QJsonValue& v, const Where& at) {
    // toBool alone would quietly turn 1 or "true" into false.
    if (!v.isBool()) Fail(at, "wrong type, expected true or false");
    return v.toBool();
  }
  static QString String(const QJsonValue& v, const Where& at) {
    // toString alone would turn a number into a null string. An empty string in the document
    // passes.
    if (!v.isString()) Fail(at, "wrong type, expected a string");
    return v.toString();
  }
  static QStringList Strings(const QJsonValue& v, const Where& at) {
    QStringList out;
    const QJsonArray items = Array(v, at);
    for (qsizetype i = 0; i < items.size(); ++i) {
      // Tested before String so that a null element reports "value missing", as a null member
      // does, and not a wrong type.
      if (items[i].isNull()) Fail(Index(at, i), "value missing");
      out.push_back(String(items[i], Index(at, i)));
    }
    return out;
  }
  // Reads an array of objects in document order. One bad element fails the list, and an empty
  // array gives an empty list.
  template <class T>
  static QList<T> List(const QJsonValue& v, const Where& at) {
    QList<T> out;
    const QJsonArray items = Array(v, at);
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
      if (items[i].isNull()) Fail(Index(at, i), "value missing");
      out.push_back(Record<T>(items[i], Index(at, i)));
    }
    return out;
  }
  // Only declared here: its body calls Read<T>, which needs the complete Reader, so it is defined
  // after the specializations.
  template <class T>
  static T Record(const QJsonValue& v, const Where& at);
  // Walks four array levels: region, outline, point, coordinate. An error names each index, so a
  // string in place of the first coordinate of point 5 in outline 1 of region 0 is reported at
  // trackedFace.regions[0][1][5][0]. A null at any of these levels is reported as a wrong type.
  static lumora::app::Outlines ReadOutlines(const QJsonValue& v, const Where& at) {
    lumora::app::Outlines out;
    const QJsonArray regions = Array(v, at);
    for (qsizetype r = 0; r < regions.size(); ++r) {
      // rp, op and pp are named because the Where of the next level points to them.
      const Where rp = Index(at, r);
      QList<QList<QList<double>>> outlines;
      const QJsonArray rings = Array(regions[r], rp);
      for (qsizetype o = 0; o < rings.size(); ++o) {
        const Where op = Index(rp, o);
        QList<QList<double>> points;
        const QJsonArray pts = Array(rings[o], op);
        for (qsizetype p = 0; p < pts.size(); ++p) {
          const Where pp = Index(op, p);
          QList<double> point;
          const QJsonArray xy = Array(pts[p], pp);
          for (qsizetype k = 0; k < xy.size(); ++k) point.push_back(Double(xy[k], Index(pp, k)));
          points.push_back(std::move(point));
        }
        outlines.push_back(std::move(points));
      }
      out.push_back(std::move(outlines));
    }
    return out;
  }

  static QJsonObject Object(const QJsonValue& v, const Where& at) {
    if (!v.isObject()) Fail(at, "wrong type, expected an object");
    return v.toObject();
  }

 private:
  static QJsonArray Array(const QJsonValue& v, const Where& at) {
    if (!v.isArray()) Fail(at, "wrong type, expected an array");
    return v.toArray();
  }
  // Keeps the address of `at`, so the argument must stay alive for as long as the result is used.
  static Where Index(const Where& at, qsizetype i) { return Where{&at, nullptr, i}; }
  Where Path(const char* key) const { return Where{path_, key, 0}; }

  // Held by value; QJsonObject is implicitly shared, so the copy is cheap, and iterators from
  // constFind stay valid while the Reader lives.
  const QJsonObject object_;
  const Where* const path_;
};

// Has no general body, so a type without a specialization fails the build. A specialization must
// stand above the one that reads it as a nested type, since naming List<T> there leads through
// Record to Read<T>.
template <class T>
T Read(const Reader& r);

template <>
LightingCamera Read<LightingCamera>(const Reader& r) {
  LightingCamera out;
  out.id = r.Required<QString>("id", &Reader::String);
  out.name = r.Required<QString>("name", &Reader::String);
  return out;
}

template <>
LightingLight Read<LightingLight>(const Reader& r) {
  LightingLight out;
  out.id = r.Required<QString>("id", &Reader::String);
  out.name = r.Required<QString>("name", &Reader::String);
  out.included = r.Required<bool>("included", &Reader::Bool);
  out.canControl = r.Required<bool>("canControl", &Reader::Bool);
  out.colour = r.Required<QString>("colour", &Reader::String);
  out.mark = r.Required<QString>("mark", &Reader::String);
  // These two may be absent; the members read above them may not.
  out.affectsFace = r.Optional<bool>("affectsFace", &Reader::Bool);
  out.measured = r.Optional<bool>("measured", &Reader::Bool);
  return out;
}

template <>
LightingRegion Read<LightingRegion>(const Reader& r) {
  LightingRegion out;
  out.name = r.Required<QString>("name", &Reader::String);
  out.interactive = r.Required<bool>("interactive", &Reader::Bool);
  out.highlight = r.Required<double>("highlight", &Reader::Double);
  return out;
}

template <>
LightingCard Read<LightingCard>(const Reader& r) {
  LightingCard out;
  out.id = r.Required<QString>("id", &Reader::String);
  out.name = r.Required<QString>("name", &Reader::String);
  out.reason = r.Required<QString>("reason", &Reader::String);
  out.isAvailable = r.Required<bool>("isAvailable", &Reader::Bool);
  out.isSelected = r.Required<bool>("isSelected", &Reader::Bool);
  out.hasKeySide = r.Required<bool>("hasKeySide", &Reader::Bool);
  out.isLeftAvailable = r.Required<bool>("isLeftAvailable", &Reader::Bool);
  out.isRightAvailable = r.Required<bool>("isRightAvailable", &Reader::Bool);
  out.isApplying = r.Required<bool>("isApplying", &Reader::Bool);
  // Read independently of hasKeySide: either may be set without the other and the document still
  // decodes.
  out.keySide = r.Optional<QString>("keySide", &Reader::String);
  return out;
}

template <>
LightingDisc Read<LightingDisc>(const Reader& r) {
  LightingDisc out;
  out.id = r.Required<QString>("id", &Reader::String);
  out.x = r.Required<double>("x", &Reader::Double);
  out.y = r.Required<double>("y", &Reader::Double);
  out.queued = r.Required<bool>("queued", &Reader::Bool);
  return out;
}

template <>
LightingMeasurementNote Read<LightingMeasurementNote>(const Reader& r) {
  LightingMeasurementNote out;
  out.title = r.Required<QString>("title", &Reader::String);
  out.text = r.Required<QString>("text", &Reader::String);
  return out;
}

template <>
LightingTrackedFace Read<LightingTrackedFace>(const Reader& r) {
  LightingTrackedFace out;
  out.width = r.Required<qint64>("width", &Reader::Int);
  out.height = r.Required<qint64>("height", &Reader::Int);
  out.timestamp = r.Required<double>("timestamp", &Reader::Double);
  // ReadOutlines is passed directly, as List handles only arrays of objects.
  out.regions = r.Required<Outlines>("regions", &Reader::ReadOutlines);
  return out;
}

// Assigns every member, so the defaults in the header do not show through in a decoded snapshot.
// Reading follows the order below and stops at the first failure, so that order decides which of
// several errors is reported. Unknown keys are ignored. Checks cover kind and presence, not
// whether fields agree with each other.
template <>
LightingSnapshot Read<LightingSnapshot>(const Reader& r) {
  LightingSnapshot out;
  out.revision = r.Required<qint64>("revision", &Reader::Int);
  out.status = r.Required<QString>("status", &Reader::String);
  out.source = r.Required<QString>("source", &Reader::String);
  out.sources = r.Required<QStringList>("sources", &Reader::Strings);
  out.cameras = r.Required<QList<LightingCamera>>("cameras", &Reader::List<LightingCamera>);
  out.selectedCameraId = r.Optional<QString>("selectedCameraId", &Reader::String);
  out.cameraSamplerReady = r.Optional<bool>("cameraSamplerReady", &Reader::Bool);
  out.isBusy = r.Required<bool>("isBusy", &Reader::Bool);
  out.isMeasuring = r.Required<bool>("isMeasuring", &Reader::Bool);
  out.canMeasureAgain = r.Optional<bool>("canMeasureAgain", &Reader::Bool);
  out.progressFraction = r.Required<double>("progressFraction", &Reader::Double);
  out.holdCameraSettings = r.Required<bool>("holdCameraSettings", &Reader::Bool);
  out.canChangeCameraSettings = r.Required<bool>("canChangeCameraSettings", &Reader::Bool);
  out.canAdjustSliders = r.Required<bool>("canAdjustSliders", &Reader::Bool);
  out.exposureUnlocked = r.Required<bool>("exposureUnlocked", &Reader::Bool);
  out.needsMeasurement = r.Required<bool>("needsMeasurement", &Reader::Bool);
  out.recommendsMeasurement = r.Required<bool>("recommendsMeasurement", &Reader::Bool);
  out.lights = r.Required<QList<LightingLight>>("lights", &Reader::List<LightingLight>);
  out.regions = r.Required<QList<LightingRegion>>("regions", &Reader::List<LightingRegion>);
  // Not compared with the size of `regions`; any whole number Int accepts passes, -1 included.
  out.selectedRegion = r.Required<qint64>("selectedRegion", &Reader::Int);
  out.regionEditorId = r.Optional<QString>("regionEditorId", &Reader::String);
  out.flyoutReady = r.Required<bool>("flyoutReady", &Reader::Bool);
  out.hasProfile = r.Required<bool>("hasProfile", &Reader::Bool);
  out.canReopenOnLooks = r.Optional<bool>("canReopenOnLooks", &Reader::Bool);
  out.successfulMeasurements = r.Optional<qint64>("successfulMeasurements", &Reader::Int);
  out.canApplyDefault = r.Required<bool>("canApplyDefault", &Reader::Bool);
  out.defaultPresetId = r.Optional<QString>("defaultPresetId", &Reader::String);
  out.state = r.Required<QString>("state", &Reader::String);
  out.headline = r.Required<QString>("headline", &Reader::String);
  out.activityStatus = r.Required<QString>("activityStatus", &Reader::String);
  out.previewNotice = r.Optional<QString>("previewNotice", &Reader::String);
  out.stateActionLabel = r.Required<QString>("stateActionLabel", &Reader::String);
  out.measurementSummary = r.Required<QString>("measurementSummary", &Reader::String);
  out.measurementPlanText = r.Required<QString>("measurementPlanText", &Reader::String);
  out.shouldChooseMeasurementLights = r.Required<bool>("shouldChooseMeasurementLights", &Reader::Bool);
  out.measuringHeadline = r.Required<QString>("measuringHeadline", &Reader::String);
  out.measuringDetail = r.Required<QString>("measuringDetail", &Reader::String);
  out.measuringLightId = r.Optional<QString>("measuringLightId", &Reader::String);
  out.inFrameNotice = r.Required<QString>("inFrameNotice", &Reader::String);
  out.outOfFrameNotice = r.Required<QString>("outOfFrameNotice", &Reader::String);
  out.allLightsIncluded = r.Optional<bool>("allLightsIncluded", &Reader::Bool);
  out.measurementNotes = r.Required<QList<LightingMeasurementNote>>("measurementNotes", &Reader::List<LightingMeasurementNote>);
  out.isCameraFormatVerified = r.Required<bool>("isCameraFormatVerified", &Reader::Bool);
  out.cards = r.Required<QList<LightingCard>>("cards", &Reader::List<LightingCard>);
  out.selectedRegionIntensity = r.Required<double>("selectedRegionIntensity", &Reader::Double);
  out.selectedRegionTone = r.Optional<QString>("selectedRegionTone", &Reader::String);
  out.canSetRegionTone = r.Required<bool>("canSetRegionTone", &Reader::Bool);
  out.canSetRegionNeutralTone = r.Optional<bool>("canSetRegionNeutralTone", &Reader::Bool);
  out.canSetRegionColour = r.Optional<bool>("canSetRegionColour", &Reader::Bool);
  out.canSetRegionSaturation = r.Optional<bool>("canSetRegionSaturation", &Reader::Bool);
  out.selectedRegionHue = r.Optional<double>("selectedRegionHue", &Reader::Double);
  out.selectedRegionSaturation = r.Optional<double>("selectedRegionSaturation", &Reader::Double);
  out.discs = r.Required<QList<LightingDisc>>("discs", &Reader::List<LightingDisc>);
  // The face as a whole may be absent or null, but once present it needs all four of its members.
  out.trackedFace = r.Optional<LightingTrackedFace>("trackedFace", &Reader::Record<LightingTrackedFace>);
  out.brightnessTolerancePercent = r.Required<double>("brightnessTolerancePercent", &Reader::Double);
  out.colourTolerancePercent = r.Required<double>("colourTolerancePercent", &Reader::Double);
  return out;
}

// The new Reader borrows `at` as its path, so keys of the nested object are reported below the
// element's own position.
template <class T>
T Reader::Record(const QJsonValue& v, const Where& at) {
  return Read<T>(Reader(Object(v, at), &at));
}

}  // namespace

// Rebuilds the nesting as QVariantLists for QML, leaving only the innermost coordinate list as a
// QList<double> inside a QVariant.
QVariantList LightingTrackedFace::regionsValue() const {
  QVariantList out;
  for (const auto& outlines : regions) {
    QVariantList rings;
    for (const auto& ring : outlines) {
      QVariantList points;
      for (const auto& point : ring) points.push_back(QVariant::fromValue(point));
      // push_back stores the list as one element. append with a QVariantList would splice its
      // items in and lose a level of nesting.
      rings.push_back(points);
    }
    out.push_back(rings);
  }
  return out;
}

std::variant<LightingSnapshot, QString> LightingSnapshot::decode(const QByteArray& json) {
  QJsonParseError parse{};
  const QJsonDocument document = QJsonDocument::fromJson(json, &parse);
  // Must come before the object test: a failed parse yields a null document, which is no object
  // either, and the offset would be lost.
  if (parse.error != QJsonParseError::NoError) {
    return QStringLiteral("damaged data at offset ") + QString::number(parse.offset) +
           QStringLiteral(": ") + parse.errorString();
  }
  if (!document.isObject()) return QStringLiteral("the document is not an object");
  try {
    // The null path makes root keys appear without a prefix, as in "revision: key missing".
    return Read<LightingSnapshot>(Reader(document.object(), nullptr));
  } catch (const DecodeError& e) {
    return e.text;
  }
}

}  // namespace lumora::app
