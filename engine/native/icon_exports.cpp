// Icon functions of the C interface: the icon catalogue and the gloss, one number at a time.
#include <bit>
#include <cstdint>

#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_gloss.h"
#include "engine/core/model/light_icon_catalogue.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::core::LightEmissive;
using lumora::core::LightGloss;
using lumora::core::LightIcon;
using lumora::core::LightIconCatalogue;

namespace {

// Answers questions about an icon one number at a time, so a caller that draws an icon makes
// several calls with the same icon number. Outline figures are looked up in the catalogue afresh
// on each call, gloss stops come from the shared stop table after a bounds check, and the
// remaining answers are the constants below. Nothing is kept between calls, so they can come in
// any order.
constexpr double kBoxSize = 32.0;
// About 0.271. The decimal points matter: 13 / 48 in integers would give 0.
constexpr double kGlossCentreFraction = 13.0 / 48.0;
// About 0.729, a fraction like the centre and not a length in box units.
constexpr double kGlossRadiusFraction = 35.0 / 48.0;
constexpr std::uint32_t kUnlitColour = 0xFF121B2B;
// The quiet NaN the app tests for: no such gloss stop.
const double kNoStop = std::bit_cast<double>(std::uint64_t{0xFFF8000000000000});

// The cast checks no range, so a number outside the enum reaches the catalogue as it is. The whole
// record is fetched although callers keep one field of it.
LightEmissive Emissive(int32_t icon) {
  return LightIconCatalogue::Emissive(static_cast<LightIcon>(icon));
}

// With three stops, 0 to 2 pass while -1 and 3 do not; an empty table passes nothing. Testing the
// sign first means the cast to an unsigned type never sees a negative number.
bool HasStop(int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < LightGloss::Stops().size();
}

}  // namespace

extern "C" {

char* lm_icon_asset(int32_t icon) {
  return Guard::Value<char*>(
      guard_name::lm_icon_asset,
      [=] { return CopyOut(LightIconCatalogue::Asset(static_cast<LightIcon>(icon))); }, nullptr);
}

// Answers for any number and has no failure path, so it runs without Guard; it still must not
// unwind into the caller.
int32_t lm_icon_shape(int32_t icon) {
  // The lookup sits inside the try so that a throw from the catalogue is caught too. The 0 it then
  // gives is also the number of the enum's zero shape.
  try {
    return static_cast<int32_t>(Emissive(icon).Shape);
  } catch (...) {
    return 0;
  }
}

// The fallback 0.0 is also a valid coordinate, so a failed lookup looks like an icon placed at the
// left edge.
double lm_icon_x(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_x, [=] { return Emissive(icon).X; }, 0.0);
}

double lm_icon_y(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_y, [=] { return Emissive(icon).Y; }, 0.0);
}

double lm_icon_width(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_width, [=] { return Emissive(icon).Width; }, 0.0);
}

double lm_icon_height(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_height, [=] { return Emissive(icon).Height; }, 0.0);
}

double lm_icon_corner_radius(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_corner_radius, [=] { return Emissive(icon).CornerRadius; }, 0.0);
}

double lm_icon_stroke_width(int32_t icon) {
  return Guard::Value<double>(
      guard_name::lm_icon_stroke_width, [=] { return Emissive(icon).StrokeWidth; }, 0.0);
}

// Width and height both read kBoxSize, so the box stays square at 32 by 32 whatever the icon.
double lm_icon_box_width(void) {
  return Guard::Value<double>(
      guard_name::lm_icon_box_width, [] { return kBoxSize; }, 0.0);
}

double lm_icon_box_height(void) {
  return Guard::Value<double>(
      guard_name::lm_icon_box_height, [] { return kBoxSize; }, 0.0);
}

double lm_icon_gloss_centre_fraction(void) {
  return Guard::Value<double>(
      guard_name::lm_icon_gloss_centre_fraction, [] { return kGlossCentreFraction; }, 0.0);
}

double lm_icon_gloss_radius_fraction(void) {
  return Guard::Value<double>(
      guard_name::lm_icon_gloss_radius_fraction, [] { return kGlossRadiusFraction; }, 0.0);
}

// Any non-zero number counts as lit, -1 included. Lit gives 1.0 and unlit 0.25, so the 0.0 of a
// failure matches neither.
double lm_icon_gloss_opacity(int32_t lit) {
  return Guard::Value<double>(
      guard_name::lm_icon_gloss_opacity, [=] { return lit != 0 ? 1.0 : 0.25; }, 0.0);
}

// Bounds the index for the two stop functions below: a count of 3 means 0, 1 and 2.
int32_t lm_icon_gloss_stop_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_icon_gloss_stop_count,
      [] { return static_cast<int32_t>(LightGloss::Stops().size()); }, 0);
}

// A missing stop and a failure both give the NaN. It compares unequal even to itself, so a caller
// has to use a NaN test and not ==.
double lm_icon_gloss_stop_offset(int32_t index) {
  return Guard::Value<double>(
      guard_name::lm_icon_gloss_stop_offset,
      [=] {
        return HasStop(index) ? LightGloss::Stops()[static_cast<std::size_t>(index)].Offset
                              : kNoStop;
      },
      kNoStop);
}

uint32_t lm_icon_gloss_stop_color(int32_t index) {
  return Guard::Value<uint32_t>(
      guard_name::lm_icon_gloss_stop_color,
      [=] {
        // A missing stop reads as 0 here, which a real colour could also be; the offset function
        // is the one that marks a missing stop distinctly.
        return HasStop(index) ? LightGloss::Stops()[static_cast<std::size_t>(index)].Colour
                              : std::uint32_t{0};
      },
      0u);
}

// The fallback differs from the constant, 0xFF000000 against 0xFF121B2B, but keeps the same top
// byte.
uint32_t lm_icon_unlit_color(void) {
  return Guard::Value<uint32_t>(
      guard_name::lm_icon_unlit_color, [] { return kUnlitColour; }, 0xFF000000u);
}

}  // extern "C"
