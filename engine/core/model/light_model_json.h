// The JSON forms of the light-model values that stored and exchanged documents embed:
// capabilities, tones, RGBW levels and linear colours. `ToneControl` travels as its number (the
// default enumeration form).
#pragma once

#include "engine/core/model/light_capabilities.h"
#include "engine/core/model/rgbw_levels.h"
#include "engine/core/model/tone_option.h"
#include "engine/base/json/json_form.h"
#include "engine/util/linear_rgb.h"

// {"Id", "Label", "Control", "ColourAccurate"}; a missing member reads as its type's default (a
// tone without "ColourAccurate" is not colour-accurate), and a null "Id" or "Label" as empty text.
template <>
struct lumora::json::JsonForm<lumora::core::ToneOption> {
  static void Write(JsonWriter& w, const lumora::core::ToneOption& v);
  static lumora::core::ToneOption Read(const boost::json::value& v, std::string_view what);
};

// {"Red", "Green", "Blue", "White"}; a missing channel reads as 0.
template <>
struct lumora::json::JsonForm<lumora::core::RgbwLevels> {
  static void Write(JsonWriter& w, const lumora::core::RgbwLevels& v);
  static lumora::core::RgbwLevels Read(const boost::json::value& v, std::string_view what);
};

// {"R", "G", "B"}; the luminance is derived, so it is neither written nor read.
template <>
struct lumora::json::JsonForm<lumora::util::LinearRgb> {
  static void Write(JsonWriter& w, const lumora::util::LinearRgb& v);
  static lumora::util::LinearRgb Read(const boost::json::value& v, std::string_view what);
};

// The fifteen fields in declaration order, then "Tones": the derived tone list, written so a
// document carries both; reading takes only "ExplicitTones" and ignores "Tones". Missing flags
// read as false and missing temperatures as null.
template <>
struct lumora::json::JsonForm<lumora::core::LightCapabilities> {
  static void Write(JsonWriter& w, const lumora::core::LightCapabilities& v);
  static lumora::core::LightCapabilities Read(const boost::json::value& v, std::string_view what);
};
