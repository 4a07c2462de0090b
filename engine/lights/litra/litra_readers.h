// The exchanges that read a Litra light: its power, brightness and colour temperature, and its
// serial number. They hold no state; the link serialises and paces their reports.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/litra/i_litra_link.h"
#include "engine/lights/litra/litra_model.h"

namespace lumora::litra {

struct LitraReadState {
  std::optional<bool> On;
  std::optional<double> BrightnessPercent;
  std::optional<double> Kelvin;
  friend bool operator==(const LitraReadState&, const LitraReadState&) = default;
};

struct LitraStateReader {
  // Asked before each query; true stops the read with what it has so far.
  using ShouldStop = std::function<bool()>;

  // Power, then brightness, then temperature; a query without an answer leaves its value absent.
  // Link failures are not caught. A null link is an argument error naming "link".
  static core::Task<LitraReadState> ReadAsync(std::shared_ptr<ILitraLink> link, LitraModel model,
                                              core::CancellationToken token,
                                              ShouldStop should_stop = {});
  // The share of the model's range, whole percent rounded half to even, within 0 to 100.
  static double LumensToPercent(int lumens, const LitraModel& model);
};

struct LitraSerialReader {
  static constexpr std::uint16_t kDeviceInformation = 0x0003;

  // The serial over feature 0x0003, trimmed of NUL and space; none without the feature, an
  // answer or any text. A null link is an argument error naming "link".
  static core::Task<std::optional<std::string>> ReadAsync(std::shared_ptr<ILitraLink> link,
                                                          core::CancellationToken token);
};

}  // namespace lumora::litra
