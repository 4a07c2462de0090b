// The lighting snapshot as the app reads it: the JSON document the engine publishes for the Looks
// tab, decoded into plain values whose fields carry the document's key names (QML reads them by
// those names). Decoding is all or nothing: a missing key, a null where no absent value exists or
// a value of another kind fails the document, and the error names the key path.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <variant>

namespace lumora::app {

// One face region's outlines: closed outlines of points, each point x and y as fractions of the
// frame, top left first.
using Outlines = QList<QList<QList<QList<double>>>>;

// Copies a typed list into the QVariantList form handed to QML, one QVariant per element in the
// same order. An empty list stays an empty list and does not become undefined. The copy is made
// anew at each call, so changing an element of the result does not reach the source list.
template <class T>
QVariantList Variants(const QList<T>& values) {
  QVariantList out;
  out.reserve(values.size());
  for (const T& v : values) out.push_back(QVariant::fromValue(v));
  return out;
}

// One camera the engine can read faces from.
struct LightingCamera {
  // Q_GADGET gives the struct a static meta-object without making it a QObject: it stays copyable
  // and has no change signals, so QML learns of new data when the value as a whole is replaced.
  // The macro ends in a private section, hence the public label before the members, even in a
  // struct. QML value type names start in lower case.
  Q_GADGET
  QML_VALUE_TYPE(lightingCamera)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)

 public:
  QString id;
  QString name;
  // The defaulted comparison goes member by member, so a new member takes part without a change
  // here.
  friend bool operator==(const LightingCamera&, const LightingCamera&) = default;
};

// One light row.
struct LightingLight {
  // std::optional members are exposed through READ getters that return QVariant, a type that can
  // also be empty. Having no WRITE, those properties are read-only, while the MEMBER ones can also
  // be written on a copy.
  Q_GADGET
  QML_VALUE_TYPE(lightingLight)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool included MEMBER included)
  Q_PROPERTY(bool canControl MEMBER canControl)
  Q_PROPERTY(QString colour MEMBER colour)
  Q_PROPERTY(QString mark MEMBER mark)
  Q_PROPERTY(QVariant affectsFace READ affectsFaceValue)
  Q_PROPERTY(QVariant measured READ measuredValue)

 public:
  QString id;
  QString name;
  bool included = false;
  bool canControl = false;
  QString colour;
  QString mark;
  // Both have three states: unset, false and true. Decoding leaves them unset when the key is
  // missing or null.
  std::optional<bool> affectsFace;
  std::optional<bool> measured;
  // The condition tests whether a value is present, not what it is. A stored false gives
  // QVariant(false); only an unset optional gives the invalid QVariant, which QML sees as
  // undefined. Both count as false in a QML condition, so telling them apart takes a strict
  // comparison.
  QVariant affectsFaceValue() const { return affectsFace ? QVariant::fromValue(*affectsFace) : QVariant(); }
  QVariant measuredValue() const { return measured ? QVariant::fromValue(*measured) : QVariant(); }
  friend bool operator==(const LightingLight&, const LightingLight&) = default;
};

// One face region; its position in the list is its number.
struct LightingRegion {
  // Carries no id, so whatever refers to a region by number depends on the list order, which
  // decoding keeps as in the document.
  Q_GADGET
  QML_VALUE_TYPE(lightingRegion)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(bool interactive MEMBER interactive)
  Q_PROPERTY(double highlight MEMBER highlight)

 public:
  QString name;
  bool interactive = false;
  // Decoding accepts any number here; no range is enforced.
  double highlight = 0;
  friend bool operator==(const LightingRegion&, const LightingRegion&) = default;
};

// One ready-made look.
struct LightingCard {
  Q_GADGET
  QML_VALUE_TYPE(lightingCard)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name MEMBER name)
  Q_PROPERTY(QString reason MEMBER reason)
  Q_PROPERTY(bool isAvailable MEMBER isAvailable)
  Q_PROPERTY(bool isSelected MEMBER isSelected)
  Q_PROPERTY(bool hasKeySide MEMBER hasKeySide)
  Q_PROPERTY(bool isLeftAvailable MEMBER isLeftAvailable)
  Q_PROPERTY(bool isRightAvailable MEMBER isRightAvailable)
  Q_PROPERTY(bool isApplying MEMBER isApplying)
  Q_PROPERTY(QVariant keySide READ keySideValue)

 public:
  QString id;
  QString name;
  QString reason;
  bool isAvailable = false;
  bool isSelected = false;
  // Separate from keySide below: true here does not guarantee that keySide is set.
  bool hasKeySide = false;
  bool isLeftAvailable = false;
  bool isRightAvailable = false;
  bool isApplying = false;
  std::optional<QString> keySide;
  // Unset gives undefined in QML, while a present but empty string stays a string.
  QVariant keySideValue() const { return keySide ? QVariant::fromValue(*keySide) : QVariant(); }
  friend bool operator==(const LightingCard&, const LightingCard&) = default;
};

// One light's disc in the face view.
struct LightingDisc {
  Q_GADGET
  QML_VALUE_TYPE(lightingDisc)
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(double x MEMBER x)
  Q_PROPERTY(double y MEMBER y)
  Q_PROPERTY(bool queued MEMBER queued)

 public:
  QString id;
  // x and y arrive as sent, with no clamping or range check.
  double x = 0;
  double y = 0;
  bool queued = false;
  friend bool operator==(const LightingDisc&, const LightingDisc&) = default;
};

// One tip shown before measuring.
struct LightingMeasurementNote {
  Q_GADGET
  QML_VALUE_TYPE(lightingMeasurementNote)
  Q_PROPERTY(QString title MEMBER title)
  Q_PROPERTY(QString text MEMBER text)

 public:
  QString title;
  QString text;
  // Two notes with the same title and text compare equal, as there is no id to tell them apart.
  friend bool operator==(const LightingMeasurementNote&, const LightingMeasurementNote&) = default;
};

// The outline of a face found on one camera frame.
struct LightingTrackedFace {
  Q_GADGET
  QML_VALUE_TYPE(lightingTrackedFace)
  Q_PROPERTY(qint64 width MEMBER width)
  Q_PROPERTY(qint64 height MEMBER height)
  Q_PROPERTY(double timestamp MEMBER timestamp)
  Q_PROPERTY(QVariantList regions READ regionsValue)

 public:
  // Width and height must be whole numbers in the document: 1920.0 is accepted, 1920.5 fails. Zero
  // and negative values pass.
  qint64 width = 0;
  qint64 height = 0;
  // Takes part in the comparison below, so the same outline with two different timestamps counts
  // as two different faces.
  double timestamp = 0;
  // Indexed as region, outline, point, coordinate: regions[0][1][2][0] is the x of the third point
  // in the second outline of the first region.
  Outlines regions;
  // Builds the full nested list at each read, so its cost grows with the number of points.
  QVariantList regionsValue() const;
  friend bool operator==(const LightingTrackedFace&, const LightingTrackedFace&) = default;
};

// One decoded state of the lighting screen, held as a plain value. Its properties come in three
// forms: MEMBER for plain values, a getter through Variants for lists of gadgets, and a getter
// returning QVariant for optionals. A new field needs its member, its Q_PROPERTY and a line in
// Read<LightingSnapshot>; without that last line everything still compiles, and the field silently
// keeps its default.
struct LightingSnapshot {
  Q_GADGET
  QML_VALUE_TYPE(lightingSnapshot)
  Q_PROPERTY(qint64 revision MEMBER revision)
  Q_PROPERTY(QString status MEMBER status)
  Q_PROPERTY(QString source MEMBER source)
  Q_PROPERTY(QStringList sources MEMBER sources)
  Q_PROPERTY(QVariantList cameras READ camerasValue)
  Q_PROPERTY(QVariant selectedCameraId READ selectedCameraIdValue)
  Q_PROPERTY(QVariant cameraSamplerReady READ cameraSamplerReadyValue)
  Q_PROPERTY(bool isBusy MEMBER isBusy)
  Q_PROPERTY(bool isMeasuring MEMBER isMeasuring)
  Q_PROPERTY(QVariant canMeasureAgain READ canMeasureAgainValue)
  Q_PROPERTY(double progressFraction MEMBER progressFraction)
  Q_PROPERTY(bool holdCameraSettings MEMBER holdCameraSettings)
  Q_PROPERTY(bool canChangeCameraSettings MEMBER canChangeCameraSettings)
  Q_PROPERTY(bool canAdjustSliders MEMBER canAdjustSliders)
  Q_PROPERTY(bool exposureUnlocked MEMBER exposureUnlocked)
  Q_PROPERTY(bool needsMeasurement MEMBER needsMeasurement)
  Q_PROPERTY(bool recommendsMeasurement MEMBER recommendsMeasurement)
  Q_PROPERTY(QVariantList lights READ lightsValue)
  Q_PROPERTY(QVariantList regions READ regionsValue)
  Q_PROPERTY(qint64 selectedRegion MEMBER selectedRegion)
  Q_PROPERTY(QVariant regionEditorId READ regionEditorIdValue)
  Q_PROPERTY(bool flyoutReady MEMBER flyoutReady)
  Q_PROPERTY(bool hasProfile MEMBER hasProfile)
  Q_PROPERTY(QVariant canReopenOnLooks READ canReopenOnLooksValue)
  Q_PROPERTY(QVariant successfulMeasurements READ successfulMeasurementsValue)
  Q_PROPERTY(bool canApplyDefault MEMBER canApplyDefault)
  Q_PROPERTY(QVariant defaultPresetId READ defaultPresetIdValue)
  Q_PROPERTY(QString state MEMBER state)
  Q_PROPERTY(QString headline MEMBER headline)
  Q_PROPERTY(QString activityStatus MEMBER activityStatus)
  Q_PROPERTY(QVariant previewNotice READ previewNoticeValue)
  Q_PROPERTY(QString stateActionLabel MEMBER stateActionLabel)
  Q_PROPERTY(QString measurementSummary MEMBER measurementSummary)
  Q_PROPERTY(QString measurementPlanText MEMBER measurementPlanText)
  Q_PROPERTY(bool shouldChooseMeasurementLights MEMBER shouldChooseMeasurementLights)
  Q_PROPERTY(QString measuringHeadline MEMBER measuringHeadline)
  Q_PROPERTY(QString measuringDetail MEMBER measuringDetail)
  Q_PROPERTY(QVariant measuringLightId READ measuringLightIdValue)
  Q_PROPERTY(QString inFrameNotice MEMBER inFrameNotice)
  Q_PROPERTY(QString outOfFrameNotice MEMBER outOfFrameNotice)
  Q_PROPERTY(QVariant allLightsIncluded READ allLightsIncludedValue)
  Q_PROPERTY(QVariantList measurementNotes READ measurementNotesValue)
  Q_PROPERTY(bool isCameraFormatVerified MEMBER isCameraFormatVerified)
  Q_PROPERTY(QVariantList cards READ cardsValue)
  Q_PROPERTY(double selectedRegionIntensity MEMBER selectedRegionIntensity)
  Q_PROPERTY(QVariant selectedRegionTone READ selectedRegionToneValue)
  Q_PROPERTY(bool canSetRegionTone MEMBER canSetRegionTone)
  Q_PROPERTY(QVariant canSetRegionNeutralTone READ canSetRegionNeutralToneValue)
  Q_PROPERTY(QVariant canSetRegionColour READ canSetRegionColourValue)
  Q_PROPERTY(QVariant canSetRegionSaturation READ canSetRegionSaturationValue)
  Q_PROPERTY(QVariant selectedRegionHue READ selectedRegionHueValue)
  Q_PROPERTY(QVariant selectedRegionSaturation READ selectedRegionSaturationValue)
  Q_PROPERTY(QVariantList discs READ discsValue)
  Q_PROPERTY(QVariant trackedFace READ trackedFaceValue)
  Q_PROPERTY(double brightnessTolerancePercent MEMBER brightnessTolerancePercent)
  Q_PROPERTY(double colourTolerancePercent MEMBER colourTolerancePercent)

 public:
  // The initial values from here down describe a default-constructed snapshot, before anything is
  // decoded. Whole numbers from the decoder stay within 2^53 in magnitude, which a JavaScript
  // number also holds exactly, so they reach QML unrounded.
  qint64 revision = 0;
  QString status;
  QString source = QStringLiteral("Camera");
  QStringList sources;
  QList<LightingCamera> cameras;
  // Decoding does not look this id up in `cameras`, so a match is not guaranteed.
  std::optional<QString> selectedCameraId;
  std::optional<bool> cameraSamplerReady;
  bool isBusy = false;
  bool isMeasuring = false;
  std::optional<bool> canMeasureAgain;
  // Taken as sent; decoding does not hold it between 0 and 1.
  double progressFraction = 0;
  // The one bool here that starts true.
  bool holdCameraSettings = true;
  bool canChangeCameraSettings = false;
  bool canAdjustSliders = false;
  bool exposureUnlocked = false;
  bool needsMeasurement = false;
  bool recommendsMeasurement = false;
  QList<LightingLight> lights;
  QList<LightingRegion> regions;
  // -1 is no position in `regions`, so a default snapshot has no region selected. Check it against
  // the list's size before using it as an index.
  qint64 selectedRegion = -1;
  std::optional<QString> regionEditorId;
  bool flyoutReady = false;
  bool hasProfile = false;
  std::optional<bool> canReopenOnLooks;
  // Unset is distinct from 0: unset means the document gave no count.
  std::optional<qint64> successfulMeasurements;
  bool canApplyDefault = false;
  std::optional<QString> defaultPresetId;
  QString state = QStringLiteral("Off");
  QString headline;
  QString activityStatus;
  std::optional<QString> previewNotice;
  QString stateActionLabel;
  QString measurementSummary;
  QString measurementPlanText;
  bool shouldChooseMeasurementLights = false;
  QString measuringHeadline;
  QString measuringDetail;
  std::optional<QString> measuringLightId;
  QString inFrameNotice;
  QString outOfFrameNotice;
  std::optional<bool> allLightsIncluded;
  QList<LightingMeasurementNote> measurementNotes;
  bool isCameraFormatVerified = false;
  QList<LightingCard> cards;
  double selectedRegionIntensity = 0;
  std::optional<QString> selectedRegionTone;
  bool canSetRegionTone = false;
  // Unlike canSetRegionTone, which the document must give, these three may be unset, so a reader
  // has to allow for undefined as well as false.
  std::optional<bool> canSetRegionNeutralTone;
  std::optional<bool> canSetRegionColour;
  std::optional<bool> canSetRegionSaturation;
  // Unset differs from 0 here and in the saturation below, since 0 is an ordinary number that the
  // document may send.
  std::optional<double> selectedRegionHue;
  std::optional<double> selectedRegionSaturation;
  QList<LightingDisc> discs;
  // When set, the face is complete, because decoding fails if one of its members is missing.
  std::optional<LightingTrackedFace> trackedFace;
  // Percentages as plain numbers: 10 means ten per cent, not 0.10.
  double brightnessTolerancePercent = 10;
  double colourTolerancePercent = 10;
  QVariantList sourcesValue() const { return Variants(sources); }
  QVariantList camerasValue() const { return Variants(cameras); }
  QVariant selectedCameraIdValue() const { return selectedCameraId ? QVariant::fromValue(*selectedCameraId) : QVariant(); }
  QVariant cameraSamplerReadyValue() const { return cameraSamplerReady ? QVariant::fromValue(*cameraSamplerReady) : QVariant(); }
  QVariant canMeasureAgainValue() const { return canMeasureAgain ? QVariant::fromValue(*canMeasureAgain) : QVariant(); }
  QVariantList lightsValue() const { return Variants(lights); }
  // Gives LightingRegion gadgets, unlike the getter of the same name in LightingTrackedFace, which
  // gives nested coordinate lists.
  QVariantList regionsValue() const { return Variants(regions); }
  QVariant regionEditorIdValue() const { return regionEditorId ? QVariant::fromValue(*regionEditorId) : QVariant(); }
  QVariant canReopenOnLooksValue() const { return canReopenOnLooks ? QVariant::fromValue(*canReopenOnLooks) : QVariant(); }
  // Tests presence, so a count of 0 reaches QML as 0 and not as undefined.
  QVariant successfulMeasurementsValue() const { return successfulMeasurements ? QVariant::fromValue(*successfulMeasurements) : QVariant(); }
  QVariant defaultPresetIdValue() const { return defaultPresetId ? QVariant::fromValue(*defaultPresetId) : QVariant(); }
  QVariant previewNoticeValue() const { return previewNotice ? QVariant::fromValue(*previewNotice) : QVariant(); }
  QVariant measuringLightIdValue() const { return measuringLightId ? QVariant::fromValue(*measuringLightId) : QVariant(); }
  QVariant allLightsIncludedValue() const { return allLightsIncluded ? QVariant::fromValue(*allLightsIncluded) : QVariant(); }
  QVariantList measurementNotesValue() const { return Variants(measurementNotes); }
  QVariantList cardsValue() const { return Variants(cards); }
  QVariant selectedRegionToneValue() const { return selectedRegionTone ? QVariant::fromValue(*selectedRegionTone) : QVariant(); }
  QVariant canSetRegionNeutralToneValue() const { return canSetRegionNeutralTone ? QVariant::fromValue(*canSetRegionNeutralTone) : QVariant(); }
  QVariant canSetRegionColourValue() const { return canSetRegionColour ? QVariant::fromValue(*canSetRegionColour) : QVariant(); }
  QVariant canSetRegionSaturationValue() const { return canSetRegionSaturation ? QVariant::fromValue(*canSetRegionSaturation) : QVariant(); }
  // A hue of 0 likewise arrives as the number 0.
  QVariant selectedRegionHueValue() const { return selectedRegionHue ? QVariant::fromValue(*selectedRegionHue) : QVariant(); }
  QVariant selectedRegionSaturationValue() const { return selectedRegionSaturation ? QVariant::fromValue(*selectedRegionSaturation) : QVariant(); }
  QVariantList discsValue() const { return Variants(discs); }
  // Wraps a copy of the gadget. While no face is set QML gets undefined, and reading .regions on
  // that is a type error, so test the property first.
  QVariant trackedFaceValue() const { return trackedFace ? QVariant::fromValue(*trackedFace) : QVariant(); }
  // Covers nested lists, optionals and `revision`, so two snapshots that differ only in their
  // revision are unequal. Doubles are compared exactly, without a tolerance.
  friend bool operator==(const LightingSnapshot&, const LightingSnapshot&) = default;

  // The document's snapshot, or the error's text: the key path and what was wrong there.
  static std::variant<LightingSnapshot, QString> decode(const QByteArray& json);
};

}  // namespace lumora::app
