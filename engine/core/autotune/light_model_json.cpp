/*
 * Maps tone options, RGBW levels and linear RGB colours to JSON objects. Each type has one field
 * list that Write and Read share, so names and order are kept in a single place. ToneOption has
 * its own reading path because its starting value differs.
 */
#include "engine/core/autotune/light_model_json.h"

namespace lumora::json {
namespace {

using core::RgbwLevels;
using core::ToneOption;
using util::LinearRgb;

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

}  // namespace

void JsonForm<ToneOption>::Write(JsonWriter& w, const ToneOption& v) {
  WriteFields(w, v, kToneFields);
}

ToneOption JsonForm<ToneOption>::Read(const boost::json::value& v, std::string_view what) {
  const ObjectReader reader(v, what);
  // A tone that does not say otherwise renders colour faithfully.
  ToneOption tone{.ColourAccurate = true};
  // The field list is run directly over the prepared tone, since ReadFields is given no starting
  // value. An absent ColourAccurate therefore stays true, while an explicit false overwrites it.
  kToneFields(tone, [&](std::string_view name, auto& member) { reader.Read(name, member); });
  return tone;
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
