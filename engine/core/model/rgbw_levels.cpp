/*
 * Clamps, prints and compares the four channel levels, working on each channel alone; clamping
 * returns a new value and leaves the object as it was.
 */
#include "engine/core/model/rgbw_levels.h"

#include <algorithm>

#include "engine/core/model/record_text.h"

namespace lumora::core {

namespace {

// NaN stays NaN, which the resolver refuses before it clamps.
double ClampPercent(double v) {
  // Both comparisons are false for NaN, so it falls through to the last return unchanged.
  if (v < 0) return 0;
  if (v > 100) return 100;
  return v;
}

}  // namespace

RgbwLevels RgbwLevels::Clamped() const {
  return {ClampPercent(Red), ClampPercent(Green), ClampPercent(Blue), ClampPercent(White)};
}

std::string RgbwLevels::ToString() const {
  return RecordText("RgbwLevels")
      .Field("Red", Red)
      .Field("Green", Green)
      .Field("Blue", Blue)
      .Field("White", White)
      .Done();
}

bool operator==(const RgbwLevels& a, const RgbwLevels& b) {
  return SameDouble(a.Red, b.Red) && SameDouble(a.Green, b.Green) && SameDouble(a.Blue, b.Blue) &&
         SameDouble(a.White, b.White);
}

}  // namespace lumora::core
