// What a brightness auto-tune loop steers towards: an absolute luminance output or a luminance
// ratio. Written in JSON as its name; read from its name or its number.
#pragma once

#include <array>
#include <span>

#include "engine/base/json/json_form.h"

namespace lumora::core {

enum class AutotuneTargetMode : int { LuminanceOutput = 0, LuminanceRatio = 1 };

inline constexpr std::array<json::EnumName<AutotuneTargetMode>, 2> kAutotuneTargetModeNames{{
    {AutotuneTargetMode::LuminanceOutput, "LuminanceOutput"},
    {AutotuneTargetMode::LuminanceRatio, "LuminanceRatio"},
}};

inline std::span<const json::EnumName<AutotuneTargetMode>> AutotuneTargetModeNames() {
  return kAutotuneTargetModeNames;
}

}  // namespace lumora::core

template <>
struct lumora::json::JsonForm<lumora::core::AutotuneTargetMode>
    : EnumTextForm<lumora::core::AutotuneTargetMode, lumora::core::AutotuneTargetModeNames> {};
