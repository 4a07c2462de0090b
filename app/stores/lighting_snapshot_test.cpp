// Decoding the lighting snapshot: all or nothing, the error naming the key path, optional keys
// absent when missing or null, unknown keys ignored.
#include <QtTest>

#include "app/stores/lighting_snapshot.h"
#include "testing/app_looks/snapshot_fixture.h"

using lumora::app::LightingSnapshot;
using lumora::testing::SnapshotDocument;
using lumora::testing::Text;

namespace {

// Goes through text instead of handing over the object, so each case crosses the JSON parser as
// well as the field checks.
std::variant<LightingSnapshot, QString> Decode(const QJsonObject& document) {
  return LightingSnapshot::decode(Text(document));
}

// The complete document with `key` set to `value`, or removed when `value` is undefined.
QJsonObject With(const QString& key, const QJsonValue& value) {
  // Starting from a complete document means an error in the result can come only from the one key
  // changed here.
  QJsonObject doc = SnapshotDocument();
  // Undefined and null are different cases: undefined takes the key out, while a default
  // QJsonValue() is null and stays in the document under its key.
  if (value.isUndefined()) {
    doc.remove(key);
  } else {
    doc[key] = value;
  }
  return doc;
}

}  // namespace

// QtTest pairs each slot with the one of the same name ending in _data and runs it once per row,
// fetching the columns by name. A row therefore has to fill the columns in the order they were
// added.
class LightingSnapshotTest : public QObject {
  Q_OBJECT

 private slots:
  void theEmptySnapshotHasTheStartValues() {
    const LightingSnapshot empty;
    // The store tests lean on this 0: a first document of revision 0 counts as already seen.
    QCOMPARE(empty.revision, 0);
    QCOMPARE(empty.source, QString("Camera"));
    QCOMPARE(empty.state, QString("Off"));
    QCOMPARE(empty.selectedRegion, -1);
    QVERIFY(empty.holdCameraSettings);
    QCOMPARE(empty.brightnessTolerancePercent, 10.0);
    QCOMPARE(empty.colourTolerancePercent, 10.0);
    QVERIFY(!empty.selectedCameraId && !empty.trackedFace && empty.lights.isEmpty());
  }

  void aCompleteDocumentDecodes() {
    QJsonObject doc = SnapshotDocument(7);
    doc["trackedFace"] = lumora::testing::TrackedFace(640, 480, 1800000000.5);
    const auto decoded = Decode(doc);
    // The message looks through get_if because it must also be valid while decoded holds a
    // snapshot; std::get would throw there.
    QVERIFY2(std::holds_alternative<LightingSnapshot>(decoded),
             qPrintable(std::get_if<QString>(&decoded) ? *std::get_if<QString>(&decoded) : ""));
    const auto& s = std::get<LightingSnapshot>(decoded);
    QCOMPARE(s.revision, 7);
    QCOMPARE(s.selectedCameraId, std::optional<QString>("cam-1"));
    QCOMPARE(s.lights.size(), 1);
    // Compared as an optional, so a false that was read cannot be confused with a key that was
    // absent.
    QCOMPARE(s.lights[0].affectsFace, std::optional<bool>(false));
    QCOMPARE(s.cards[0].keySide, std::optional<QString>("Left"));
    QCOMPARE(s.discs[0].y, 20.0);
    QVERIFY(s.trackedFace);
    QCOMPARE(s.trackedFace->width, 640);
    QCOMPARE(s.trackedFace->regions[0][0][1][0], 0.3);
    QCOMPARE(s.measurementNotes[0].title, QString("Face the camera"));
  }

  void aFaultyDocumentFailsWholeAndNamesWhere_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");  // undefined: the key is removed
    QTest::addColumn<QString>("error");
    QTest::newRow("a missing tolerance")
        << "colourTolerancePercent" << QJsonValue(QJsonValue::Undefined)
        << "colourTolerancePercent: key missing";
    // A null under a required key has its own message, apart from the one for a key that is not
    // there.
    QTest::newRow("a null status") << "status" << QJsonValue() << "status: value missing";
    QTest::newRow("a string canMeasureAgain")
        << "canMeasureAgain" << QJsonValue("yes")
        << "canMeasureAgain: wrong type, expected true or false";
    // 1.5 is a valid JSON number, so this fails on the fraction and not on the JSON type.
    QTest::newRow("a fraction for an integer")
        << "revision" << QJsonValue(1.5) << "revision: wrong type, expected an integer";
    // The path carries the list index: the first light has a name but no id, which gives
    // lights[0].id.
    QTest::newRow("a light without its id")
        << "lights" << QJsonValue(QJsonArray{QJsonObject{{"name", "x"}}})
        << "lights[0].id: key missing";
    QTest::newRow("a null in a list") << "sources" << QJsonValue(QJsonArray{QJsonValue()})
                                      << "sources[0]: value missing";
    // Width, height and timestamp are valid here, so the fault sits four lists down. Although
    // trackedFace may be absent, a faulty one still fails the whole document.
    QTest::newRow("a face point that is text")
        << "trackedFace"
        << QJsonValue(QJsonObject{{"width", 1}, {"height", 1}, {"timestamp", 0},
                                  {"regions", lumora::testing::Nested("x", 4)}})
        << "trackedFace.regions[0][0][0][0]: wrong type, expected a number";
  }
  void aFaultyDocumentFailsWholeAndNamesWhere() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QString, error);
    const auto decoded = Decode(With(key, value));
    QVERIFY(std::holds_alternative<QString>(decoded));
    QCOMPARE(std::get<QString>(decoded), error);
  }

  void optionalKeysAndTheIgnoredOnes_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QVariant>("read");  // invalid: absent
    QTest::newRow("selectedCameraId null") << "selectedCameraId" << QJsonValue() << QVariant();
    QTest::newRow("selectedCameraId missing")
        << "selectedCameraId" << QJsonValue(QJsonValue::Undefined) << QVariant();
    QTest::newRow("allLightsIncluded true") << "allLightsIncluded" << QJsonValue(true) << QVariant(true);
    QTest::newRow("allLightsIncluded false")
        << "allLightsIncluded" << QJsonValue(false) << QVariant(false);
    QTest::newRow("allLightsIncluded null") << "allLightsIncluded" << QJsonValue() << QVariant();
  }
  void optionalKeysAndTheIgnoredOnes() {
    QFETCH(QString, key);
    QFETCH(QJsonValue, value);
    QFETCH(QVariant, read);
    const auto decoded = Decode(With(key, value));
    QVERIFY(std::holds_alternative<LightingSnapshot>(decoded));
    const auto& s = std::get<LightingSnapshot>(decoded);
    // Any key other than selectedCameraId is read as allLightsIncluded, so a row for a third key
    // needs its own branch here.
    const QVariant got = key == "selectedCameraId" ? s.selectedCameraIdValue() : s.allLightsIncludedValue();
    // An invalid QVariant does not equal QVariant(false), which keeps absent and false apart.
    QCOMPARE(got, read);
  }

  void notAnObjectOrNotJsonFails() {
    // Raw bytes go straight to decode, since the helper above can only produce objects: a list, an
    // object cut off after its key, and a bare null.
    for (const QByteArray& text : {QByteArray("[]"), QByteArray("{\"revision\":"), QByteArray("null")}) {
      QVERIFY2(std::holds_alternative<QString>(LightingSnapshot::decode(text)), text.constData());
    }
  }
};

QTEST_GUILESS_MAIN(LightingSnapshotTest)
#include "lighting_snapshot_test.moc"
