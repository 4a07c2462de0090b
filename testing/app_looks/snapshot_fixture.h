// A complete lighting snapshot document, as the engine writes it, for tests to change one key at
// a time: every key the app reads and a few it ignores.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace lumora::testing {

// Builds a new document on each call, so one test's changes cannot reach another. Qt's toObject
// and toArray return copies: to change a key inside a light or card, edit the copy and put it back
// through every level above it.
inline QJsonObject SnapshotDocument(qint64 revision = 1) {
  // The id is repeated in the discs entry below; change both together if the disc should still
  // refer to this light.
  QJsonObject light{{"id", "mock-dimmer"},   {"name", "Dimmer"},     {"included", true},
                    {"canControl", true},    {"colour", "#FFFFFF"},  {"mark", ""},
                    {"affectsFace", false},  {"measured", false},    {"inclusionName", "Dimmer"}};
  // A default QJsonValue is JSON null, so the reading key is present with a null value. That is a
  // different case from a missing key, which a test gets by removing it.
  QJsonObject region{{"name", "Forehead"}, {"interactive", false}, {"highlight", 0},
                     {"reading", QJsonValue()}};
  QJsonObject card{{"id", "daylight"},      {"name", "Daylight"},      {"reason", ""},
                   {"isAvailable", true},   {"isSelected", false},     {"hasKeySide", true},
                   {"isLeftAvailable", true}, {"isRightAvailable", true}, {"isApplying", false},
                   {"keySide", "Left"}};
  // The lights, regions and cards arrays each hold the single object built above. The presets
  // array mixes a number, a string and an object, so its elements do not share one type.
  return QJsonObject{
      {"revision", revision},
      {"status", ""},
      {"source", "Camera"},
      {"sources", QJsonArray{"Camera"}},
      {"cameras", QJsonArray{QJsonObject{{"id", "cam-1"}, {"name", "Desk camera"}}}},
      {"selectedCameraId", "cam-1"},
      {"cameraSamplerReady", true},
      {"isBusy", false},
      {"isMeasuring", false},
      {"canMeasureAgain", true},
      {"progressFraction", 0},
      {"holdCameraSettings", true},
      {"canChangeCameraSettings", true},
      {"canAdjustSliders", true},
      {"exposureUnlocked", false},
      {"needsMeasurement", false},
      {"recommendsMeasurement", false},
      {"lights", QJsonArray{light}},
      {"regions", QJsonArray{region}},
      {"selectedRegion", -1},
      {"regionEditorId", QJsonValue()},
      {"flyoutReady", true},
      {"hasProfile", true},
      {"canReopenOnLooks", true},
      {"successfulMeasurements", 1},
      {"canApplyDefault", false},
      {"defaultPresetId", QJsonValue()},
      {"state", "Off"},
      {"headline", ""},
      {"activityStatus", ""},
      {"previewNotice", ""},
      {"stateActionLabel", ""},
      {"measurementSummary", ""},
      {"measurementPlanText", ""},
      {"shouldChooseMeasurementLights", false},
      {"measuringHeadline", ""},
      {"measuringDetail", ""},
      {"measuringLightId", QJsonValue()},
      {"inFrameNotice", ""},
      {"outOfFrameNotice", ""},
      {"allLightsIncluded", true},
      {"measurementNotes", QJsonArray{QJsonObject{{"title", "Face the camera"}, {"text", "x"}}}},
      {"isCameraFormatVerified", true},
      {"cards", QJsonArray{card}},
      {"selectedRegionIntensity", 0},
      {"selectedRegionTone", QJsonValue()},
      {"canSetRegionTone", false},
      {"canSetRegionNeutralTone", false},
      {"canSetRegionColour", false},
      {"canSetRegionSaturation", false},
      {"selectedRegionHue", QJsonValue()},
      {"selectedRegionSaturation", QJsonValue()},
      {"discs", QJsonArray{QJsonObject{{"id", "mock-dimmer"}, {"x", 10}, {"y", 20}, {"queued", false}}}},
      {"trackedFace", QJsonValue()},
      {"brightnessTolerancePercent", 10},
      {"colourTolerancePercent", 10},
      {"presets", QJsonArray{1, "two", QJsonObject{}}},
      {"sliders", QJsonValue()},
  };
}

// `value` inside `depth` arrays of one element each. Built by appending: a brace list of one
// array would copy that array instead of nesting it.
inline QJsonArray Nested(const QJsonValue& value, int depth) {
  // Depth 1 gives [v] and each further round wraps once more, so depth 3 gives [[[v]]]. A depth
  // below 1 skips the loop and still gives [v].
  QJsonArray out;
  out.append(value);
  for (int i = 1; i < depth; ++i) {
    QJsonArray outer;
    outer.append(out);
    out = outer;
  }
  return out;
}

inline QJsonObject TrackedFace(int width, int height, double timestamp) {
  QJsonArray outline;
  // Appending adds the pair as one element, so the outline becomes [[0.1,0.2],[0.3,0.4]] and not
  // four loose numbers. Nested then wraps it twice, which puts each coordinate four arrays deep
  // under regions.
  outline.append(QJsonArray{0.1, 0.2});
  outline.append(QJsonArray{0.3, 0.4});
  return QJsonObject{{"width", width},
                     {"height", height},
                     {"timestamp", timestamp},
                     {"regions", Nested(outline, 2)}};
}

// Compact output is UTF-8 without added whitespace. QJsonObject keeps its keys sorted, so the text
// follows key order and not the order written above.
inline QByteArray Text(const QJsonObject& document) {
  return QJsonDocument(document).toJson(QJsonDocument::Compact);
}

}  // namespace lumora::testing
