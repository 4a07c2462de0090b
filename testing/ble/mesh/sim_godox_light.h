// A Godox light on a SimMeshNode: it takes the vendor frames of opcode 0xF01102, checks every
// frame's length and CRC-8/MAXIM, keeps the power, the output mode and its values, and records
// each frame it was sent (good or not).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "testing/ble/mesh/sim_mesh_node.h"

namespace lumora::testing {

class SimGodoxLight {
 public:
  using Bytes = std::vector<std::uint8_t>;
  static constexpr std::uint32_t kOpcode = 0xF01102;

  enum class Mode { kNone, kCct, kHsi, kRgbw, kRgbWide };

  struct State {
    bool power = false;
    Mode mode = Mode::kNone;
    double brightness = 0;  // percent with its tenths digit
    std::int32_t kelvin = 0;
    std::int32_t gm_units = 0;  // signed, from the frame's last data byte
    std::int32_t hue = 0;
    std::int32_t saturation = 0;
    std::vector<std::int32_t> levels;  // RGBW: 0-255 each; wide: 0-1000 each (six)
  };

  struct Received {
    Bytes frame;
    bool valid = false;
  };

  // Installs itself as the node's access hook.
  explicit SimGodoxLight(SimMeshNode& node);

  State Now() const;
  std::vector<Received> Frames() const;
  int Rejected() const;

  static std::uint8_t Crc8Maxim(const std::uint8_t* bytes, std::size_t count);
  // Applies one frame to a state; false when its length or CRC is wrong or the command unknown.
  static bool Apply(const Bytes& frame, State& state);

 private:
  void OnAccess(const SimMeshNode::Access& access);

  mutable std::mutex mu_;
  State state_;
  std::vector<Received> frames_;
  int rejected_ = 0;
};

}  // namespace lumora::testing
