/*
 * Maps the records of a lighting profile to JSON and back, and supplies the text names of the
 * enums involved. Each record has one field list, a generic lambda that calls a visitor with a
 * name and a member; writing and reading pass different visitors through that same list. Nested
 * records and lists are reached through their own members, so handling a profile leads on to its
 * lights, samples and statistics. Values computed by methods are written beside the stored ones
 * but are not in the lists, so they are not read back. Readers that need other starting values
 * than the type's defaults set them before the list runs.
 */
#include "engine/looks/looks_json.h"

#include <array>

namespace lumora::looks {

namespace {
using json::EnumName;
// The array length is spelled out, so a new enumerator needs a new entry and a larger count. A
// count raised without an entry would leave a value-initialised element at the end.
constexpr std::array<EnumName<ColourKind>, 3> kColourKinds{
    {{ColourKind::None, "None"}, {ColourKind::Kelvin, "Kelvin"}, {ColourKind::Hue, "Hue"}}};
constexpr std::array<EnumName<FaceSource>, 2> kFaceSources{
    {{FaceSource::Camera, "Camera"}, {FaceSource::Simulated, "Simulated"}}};
constexpr std::array<EnumName<ExposureBasis>, 3> kExposureBases{
    {{ExposureBasis::Fixed, "Fixed"},
     {ExposureBasis::StepScaled, "StepScaled"},
     {ExposureBasis::PatternOnly, "PatternOnly"}}};
// Also used by ToString below, so the text shown for a position and its name in JSON come from one
// table.
constexpr std::array<EnumName<LightPosition>, 3> kPositions{{{LightPosition::Front, "Front"},
                                                             {LightPosition::Left, "Left"},
                                                             {LightPosition::Right, "Right"}}};
}  // namespace

// The spans point into constexpr arrays of static storage, so callers may keep them for the life
// of the program.
std::span<const json::EnumName<ColourKind>> ColourKindNames() { return kColourKinds; }
std::span<const json::EnumName<FaceSource>> FaceSourceNames() { return kFaceSources; }
std::span<const json::EnumName<ExposureBasis>> ExposureBasisNames() { return kExposureBases; }
std::span<const json::EnumName<LightPosition>> LightPositionNames() { return kPositions; }

std::string ToString(LightPosition position) {
  for (const auto& n : kPositions) {
    if (n.value == position) return std::string(n.name);
  }
  // A value outside the table, such as one cast from an unknown number, is given as its number
  // instead of failing.
  return std::to_string(static_cast<int>(position));
}

}  // namespace lumora::looks

namespace lumora::json {
namespace {

using namespace looks;

// Reads the listed members over `record`, which holds the type defaults the reader starts from.
template <class R, class Fields>
R ReadOver(const boost::json::value& value, std::string_view what, Fields fields, R record) {
  const ObjectReader reader(value, what);
  // The visitor overwrites members of the record in place. What it does not find in the document
  // keeps the value the caller put there, which is why the starting record matters.
  fields(record, [&](std::string_view name, auto& member) { reader.Read(name, member); });
  return record;
}

// Writes the members without opening or closing the object. Callers bracket it with BeginObject
// and EndObject, which leaves room to append computed members before the end.
template <class R, class Fields>
void WriteAll(JsonWriter& w, const R& record, Fields fields) {
  fields(record, [&](std::string_view name, const auto& member) { WriteMember(w, name, member); });
}

// The auto& parameter binds to a const record when writing and to a mutable one when reading, so
// one list does for both. This holds for the other lists below as well.
constexpr auto kStatusFields = [](auto& s, auto&& visit) {
  visit("State", s.State);
  visit("Value", s.Value);
  visit("Unit", s.Unit);
};

// BothFixed is missing on purpose from the list: it is a method, so there is no member to read
// into.
constexpr auto kStatusSetFields = [](auto& s, auto&& visit) {
  visit("Exposure", s.Exposure);
  visit("WhiteBalance", s.WhiteBalance);
};

constexpr auto kIdentityFields = [](auto& i, auto&& visit) {
  visit("CameraId", i.CameraId);
  visit("Width", i.Width);
  visit("Height", i.Height);
  visit("PixelFormat", i.PixelFormat);
  visit("SourceFormat", i.SourceFormat);
  visit("FrameRateNumerator", i.FrameRateNumerator);
  visit("FrameRateDenominator", i.FrameRateDenominator);
};

constexpr auto kMetadataFields = [](auto& m, auto&& visit) {
  visit("Identity", m.Identity);
  visit("Controls", m.Controls);
};

// Contrast is left out because it is computed from a method, and the writer adds it separately.
constexpr auto kStatisticsFields = [](auto& s, auto&& visit) {
  visit("ShadowY", s.ShadowY);
  visit("MedianY", s.MedianY);
  visit("HighlightY", s.HighlightY);
  visit("DarkClippedFraction", s.DarkClippedFraction);
  visit("BrightClippedFraction", s.BrightClippedFraction);
  visit("Coverage", s.Coverage);
};

constexpr auto kOutputFields = [](auto& o, auto&& visit) {
  visit("Mode", o.Mode);
  visit("TemperatureK", o.TemperatureK);
  visit("HueDegrees", o.HueDegrees);
  visit("Tint", o.Tint);
  visit("Rgbw", o.Rgbw);
};

// The order of the calls is the order in which members are written, so moving a line changes the
// stored text though not its meaning.
constexpr auto kSampleFields = [](auto& s, auto&& visit) {
  visit("Output", s.Output);
  visit("Brightness", s.Brightness);
  visit("Band", s.Band);
  visit("Delta", s.Delta);
  visit("Noise", s.Noise);
  visit("Confidence", s.Confidence);
  visit("Statistics", s.Statistics);
  visit("ShadowDelta", s.ShadowDelta);
  visit("HighlightDelta", s.HighlightDelta);
};

constexpr auto kStepFields = [](auto& s, auto&& visit) {
  visit("Value", s.Value);
  visit("Chroma", s.Chroma);
};

constexpr auto kScaleFields = [](auto& s, auto&& visit) {
  visit("Output", s.Output);
  visit("Scale", s.Scale);
};

// The names are capitals and are part of the stored format; renaming a member in C++ need not
// change the string beside it.
constexpr auto kDirectionFields = [](auto& d, auto&& visit) {
  visit("X", d.X);
  visit("Y", d.Y);
  visit("Z", d.Z);
};

// A member of LightInfluence that is not listed here is dropped on saving without an error, and
// comes back with its starting value. Extend this list together with the struct.
constexpr auto kInfluenceFields = [](auto& i, auto&& visit) {
  visit("LightId", i.LightId);
  visit("Name", i.Name);
  visit("Capabilities", i.Capabilities);
  visit("AffectsFace", i.AffectsFace);
  visit("PeakDeltaY", i.PeakDeltaY);
  visit("MaxBrightness", i.MaxBrightness);
  visit("KnotBrightness", i.KnotBrightness);
  visit("KnotDeltaY", i.KnotDeltaY);
  visit("ColourKind", i.ColourKind);
  visit("ReferenceColour", i.ReferenceColour);
  visit("ColourSteps", i.ColourSteps);
  visit("Direction", i.Direction);
  visit("Strength", i.Strength);
  visit("Contribution", i.Contribution);
  visit("Responses", i.Responses);
  visit("MeasurementNoise", i.MeasurementNoise);
  visit("MeasurementConfidence", i.MeasurementConfidence);
  visit("LearnedScale", i.LearnedScale);
  visit("ColourScales", i.ColourScales);
};

// The outermost list. Lights, Camera and ReferenceStatistics lead into the record forms defined
// further down.
constexpr auto kProfileFields = [](auto& p, auto&& visit) {
  visit("Version", p.Version);
  visit("Source", p.Source);
  visit("MeasuredAt", p.MeasuredAt);
  visit("Ambient", p.Ambient);
  visit("Noise", p.Noise);
  visit("HeadYawDegrees", p.HeadYawDegrees);
  visit("HeadPitchDegrees", p.HeadPitchDegrees);
  visit("Lights", p.Lights);
  visit("Camera", p.Camera);
  visit("SubjectReference", p.SubjectReference);
  visit("ReferenceStatistics", p.ReferenceStatistics);
  visit("ExposureBasis", p.ExposureBasis);
};

}  // namespace

// Stored as one string and not as an object, so there is no field list; ToString and Parse have to
// agree on the format.
void JsonForm<MeasuredTime>::Write(JsonWriter& w, const MeasuredTime& v) { w.String(v.ToString()); }

MeasuredTime JsonForm<MeasuredTime>::Read(const boost::json::value& v, std::string_view what) {
  const std::string text = ReadString(v, what);
  if (auto time = MeasuredTime::Parse(text)) return *time;
  // The message carries the name of the value being read, so a caller can tell which part of the
  // document was bad. Text that parses as something other than a time with offset ends here too.
  throw JsonError("JSON " + std::string(what) + ": not a date and time with offset");
}

// Opens the object itself in order to add IsFixed after the stored members. A reader of the JSON
// gets the answer without knowing the rule behind it.
void JsonForm<CameraControlStatus>::Write(JsonWriter& w, const CameraControlStatus& v) {
  w.BeginObject();
  WriteAll(w, v, kStatusFields);
  WriteMember(w, "IsFixed", v.IsFixed());
  w.EndObject();
}

// IsFixed in the document is not consulted. After reading it follows from the members, so an
// edited flag cannot contradict them.
CameraControlStatus JsonForm<CameraControlStatus>::Read(const boost::json::value& v,
                                                        std::string_view what) {
  return ReadOver(v, what, kStatusFields, CameraControlStatus{});
}

// Each of the two controls writes its own IsFixed, and BothFixed is added at this level for the
// pair.
void JsonForm<CameraControlStatusSet>::Write(JsonWriter& w, const CameraControlStatusSet& v) {
  w.BeginObject();
  WriteAll(w, v, kStatusSetFields);
  WriteMember(w, "BothFixed", v.BothFixed());
  w.EndObject();
}

CameraControlStatusSet JsonForm<CameraControlStatusSet>::Read(const boost::json::value& v,
                                                              std::string_view what) {
  return ReadOver(v, what, kStatusSetFields, CameraControlStatusSet{});
}

void JsonForm<CameraCaptureIdentity>::Write(JsonWriter& w, const CameraCaptureIdentity& v) {
  WriteFields(w, v, kIdentityFields);
}

CameraCaptureIdentity JsonForm<CameraCaptureIdentity>::Read(const boost::json::value& v,
                                                            std::string_view what) {
  return ReadOver(v, what, kIdentityFields, CameraCaptureIdentity{});
}

void JsonForm<CameraSampleMetadata>::Write(JsonWriter& w, const CameraSampleMetadata& v) {
  WriteFields(w, v, kMetadataFields);
}

CameraSampleMetadata JsonForm<CameraSampleMetadata>::Read(const boost::json::value& v,
                                                          std::string_view what) {
  return ReadOver(v, what, kMetadataFields, CameraSampleMetadata{});
}

// Contrast goes out as a computed extra after the stored fractions and luminances.
void JsonForm<RegionStatistics>::Write(JsonWriter& w, const RegionStatistics& v) {
  w.BeginObject();
  WriteAll(w, v, kStatisticsFields);
  WriteMember(w, "Contrast", v.Contrast());
  w.EndObject();
}

// The contrast of the result comes from the luminances read here, so a document with a different
// Contrast gives the same record.
RegionStatistics JsonForm<RegionStatistics>::Read(const boost::json::value& v,
                                                  std::string_view what) {
  return ReadOver(v, what, kStatisticsFields, RegionStatistics{});
}

void JsonForm<LightOutput>::Write(JsonWriter& w, const LightOutput& v) {
  WriteFields(w, v, kOutputFields);
}

LightOutput JsonForm<LightOutput>::Read(const boost::json::value& v, std::string_view what) {
  return ReadOver(v, what, kOutputFields, LightOutput{});
}

void JsonForm<LightResponseSample>::Write(JsonWriter& w, const LightResponseSample& v) {
  WriteFields(w, v, kSampleFields);
}

// The sample is returned by value, although profiles hold their samples through shared pointers to
// const.
LightResponseSample JsonForm<LightResponseSample>::Read(const boost::json::value& v,
                                                        std::string_view what) {
  return ReadOver(v, what, kSampleFields, LightResponseSample{});
}

void JsonForm<ColourStep>::Write(JsonWriter& w, const ColourStep& v) {
  WriteFields(w, v, kStepFields);
}

ColourStep JsonForm<ColourStep>::Read(const boost::json::value& v, std::string_view what) {
  return ReadOver(v, what, kStepFields, ColourStep{});
}

void JsonForm<LightColourScale>::Write(JsonWriter& w, const LightColourScale& v) {
  WriteFields(w, v, kScaleFields);
}

LightColourScale JsonForm<LightColourScale>::Read(const boost::json::value& v,
                                                  std::string_view what) {
  return ReadOver(v, what, kScaleFields, LightColourScale{});
}

void JsonForm<LightDirection>::Write(JsonWriter& w, const LightDirection& v) {
  WriteFields(w, v, kDirectionFields);
}

LightDirection JsonForm<LightDirection>::Read(const boost::json::value& v, std::string_view what) {
  return ReadOver(v, what, kDirectionFields, LightDirection{});
}

void JsonForm<LightInfluence>::Write(JsonWriter& w, const LightInfluence& v) {
  WriteFields(w, v, kInfluenceFields);
}

LightInfluence JsonForm<LightInfluence>::Read(const boost::json::value& v, std::string_view what) {
  // Starts from the type's defaults except for three members, which are set to plain empty values.
  // A document that lacks them then reads as having none, whatever a newly made LightInfluence
  // holds.
  LightInfluence zero;
  zero.Responses.reset();
  // A stored light without LearnedScale reads as 0, so code that uses the scale must be ready for
  // that value.
  zero.LearnedScale = 0;
  zero.ColourScales.reset();
  return ReadOver(v, what, kInfluenceFields, std::move(zero));
}

void JsonForm<LightingProfile>::Write(JsonWriter& w, const LightingProfile& v) {
  WriteFields(w, v, kProfileFields);
}

LightingProfile JsonForm<LightingProfile>::Read(const boost::json::value& v,
                                                std::string_view what) {
  // As for the influence, a missing SubjectReference or ReferenceStatistics has to read as absent.
  // The remaining members start at the defaults of the type.
  LightingProfile zero;
  zero.SubjectReference.reset();
  zero.ReferenceStatistics.reset();
  // ReadOver takes the record by value, so moving it in avoids copying its lists.
  return ReadOver(v, what, kProfileFields, std::move(zero));
}

}  // namespace lumora::json
