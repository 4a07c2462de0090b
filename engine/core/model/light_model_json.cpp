/*
 * Turns four light-model value types into JSON objects and back. Each type has one field table, a
 * generic lambda that hands member names and references to a visitor; writing and reading use the
 * same table, so their names cannot drift apart. WriteFields and ReadFields walk the tables,
 * except that LightCapabilities walks its own when written.
 */
#include "engine/core/model/light_model_json.h"

namespace lumora::json {
namespace {

using core::LightCapabilities;
using core::RgbwLevels;
using core::ToneOption;
using util::LinearRgb;

// `auto&` binds to a const value as well as a mutable one, so one table serves both directions.
// The order of the calls is the order of the members in the written text.
constexpr auto kToneFields = [](auto& t, auto&& visit) {
  visit("Id", t.Id);
  visit("Label", t.Label);
  visit("Control", t.Control);
  visit("ColourAccurate", t.ColourAccurate);
};

constexpr auto kRgbwFields = [](auto& l, auto&& visit) {
  visit("Red", l.Red);
  visit("Green", l.Green);
  visit("Blue", l.Blue);
  visit("White", l.White);
};

constexpr auto kLinearRgbFields = [](auto& c, auto&& visit) {
  visit("R", c.R);
  visit("G", c.G);
  visit("B", c.B);
};

constexpr auto kCapabilityFields = [](auto& c, auto&& visit) {
  visit("HasDiscretePower", c.HasDiscretePower);
  visit("HasWhite", c.HasWhite);
  visit("HasColour", c.HasColour);
  visit("ColourAccurate", c.ColourAccurate);
  visit("MinTemperatureK", c.MinTemperatureK);
  visit("MaxTemperatureK", c.MaxTemperatureK);
  visit("TemperatureStepK", c.TemperatureStepK);
  visit("HasTint", c.HasTint);
  visit("HasRgbw", c.HasRgbw);
  visit("HasReadback", c.HasReadback);
  // Only the stored list belongs in the table; Tones() is computed by a call and has no member to
  // read into.
  visit("ExplicitTones", c.ExplicitTones);
  visit("HasShape", c.HasShape);
  visit("ReportsEmittedColour", c.ReportsEmittedColour);
  visit("HasBandedBrightness", c.HasBandedBrightness);
  visit("HasSaturation", c.HasSaturation);
};

}  // namespace

void JsonForm<LightCapabilities>::Write(JsonWriter& w, const LightCapabilities& v) {
  w.BeginObject();
  // Done by hand instead of through WriteFields because "Tones" must go in after the fields but
  // before the object is closed.
  kCapabilityFields(
      v, [&](std::string_view name, const auto& member) { WriteMember(w, name, member); });
  WriteMember(w, "Tones", v.Tones());
  w.EndObject();
}

LightCapabilities JsonForm<LightCapabilities>::Read(const boost::json::value& v,
                                                    std::string_view what) {
  return ReadFields<LightCapabilities>(v, what, kCapabilityFields);
}

void JsonForm<ToneOption>::Write(JsonWriter& w, const ToneOption& v) {
  WriteFields(w, v, kToneFields);
}

ToneOption JsonForm<ToneOption>::Read(const boost::json::value& v, std::string_view what) {
  return ReadFields<ToneOption>(v, what, kToneFields);
}

void JsonForm<RgbwLevels>::Write(JsonWriter& w, const RgbwLevels& v) {
  WriteFields(w, v, kRgbwFields);
}

RgbwLevels JsonForm<RgbwLevels>::Read(const boost::json::value& v, std::string_view what) {
  return ReadFields<RgbwLevels>(v, what, kRgbwFields);
}

void JsonForm<LinearRgb>::Write(JsonWriter& w, const LinearRgb& v) {
  WriteFields(w, v, kLinearRgbFields);
}

LinearRgb JsonForm<LinearRgb>::Read(const boost::json::value& v, std::string_view what) {
  return ReadFields<LinearRgb>(v, what, kLinearRgbFields);
}

}  // namespace lumora::json
