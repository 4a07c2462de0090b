// The backlight of a Litra Beam LX as the device exposes it: HID++ features 0x8040 (brightness)
// and 0x8081 (zone colour), looked up on the device, and the reading of its brightness.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/i_litra_link.h"

namespace lumora::litra {

struct LitraBacklightFeatures {
  static constexpr std::uint16_t kBrightnessFeature = 0x8040;
  static constexpr std::uint16_t kZonesFeature = 0x8081;

  std::uint8_t BrightnessIndex = 0;
  std::uint8_t ZonesIndex = 0;

  // Both indexes, or none when the device lacks either feature (0x8081 is not asked when
  // 0x8040 is absent). A lookup without an answer fails the read with hid::HidTimeoutError. A
  // null link is an argument error naming "link"; `light_id` names the light in log lines.
  static core::Task<std::optional<LitraBacklightFeatures>> ReadAsync(
      std::shared_ptr<ILitraLink> link, std::string light_id, core::IClock& clock,
      core::CancellationToken token);
  // The feature's index, none when the device has not got it; logs the lookup.
  static core::Task<std::optional<std::uint8_t>> GetFeatureIndexAsync(
      std::shared_ptr<ILitraLink> link, std::uint16_t feature_id, std::string light_id,
      core::IClock& clock, core::CancellationToken token);

  friend bool operator==(const LitraBacklightFeatures&, const LitraBacklightFeatures&) = default;
};

struct LitraBacklightReadState {
  std::optional<double> BrightnessPercent;
  friend bool operator==(const LitraBacklightReadState&, const LitraBacklightReadState&) = default;
};

struct LitraBacklightStateReader {
  using ShouldStop = std::function<bool()>;

  // The brightness (capped at 100), or none without an answer; nothing is sent when
  // `should_stop` answers true first. A null link is an argument error naming "link".
  static core::Task<LitraBacklightReadState> ReadAsync(std::shared_ptr<ILitraLink> link,
                                                       LitraBacklightFeatures features,
                                                       core::CancellationToken token,
                                                       ShouldStop should_stop = {});
};

}  // namespace lumora::litra
