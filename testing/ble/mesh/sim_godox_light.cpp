/*
 * Plugs into a mesh node's access messages and plays a lamp. A frame is decoded into a copy of the
 * current state and logged with its verdict, and the copy replaces the state if the frame was
 * good. The mutex covers state, log and reject count; the readers return copies taken under it, so
 * a test can poll while the hook runs.
 */
#include "testing/ble/mesh/sim_godox_light.h"

namespace lumora::testing {

SimGodoxLight::SimGodoxLight(SimMeshNode& node) {
  // The hook keeps this, so the light has to live as long as the node may call it.
  node.SetAccessHook([this](SimMeshNode&, const SimMeshNode::Access& a) { OnAccess(a); });
}

// Bit-reflected CRC with polynomial 0x8C, starting at 0: the single byte 0x01 gives 0x5E.
std::uint8_t SimGodoxLight::Crc8Maxim(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint8_t>((crc & 1) ? (crc >> 1) ^ 0x8C : crc >> 1);
    }
  }
  return crc;
}

bool SimGodoxLight::Apply(const Bytes& f, State& s) {
  if (f.size() < 3) return false;
  if (f[0] == 0xF9) {
    if (f[1] != f.size() || f.size() != 18) return false;
    if (Crc8Maxim(f.data(), f.size() - 1) != f.back()) return false;
    s.mode = Mode::kRgbWide;
    s.brightness = f[2] + f[3] / 10.0;
    s.levels.clear();
    // High byte first, from byte 5 on: 0x03 0xE8 is 1000.
    for (int i = 0; i < 6; ++i) s.levels.push_back((f[5 + 2 * i] << 8) | f[6 + 2 * i]);
    return true;
  }
  if (f.size() != 8 || Crc8Maxim(f.data(), 7) != f[7]) return false;
  switch (f[0]) {
    case 0xFE:
      if (f[1] > 1) return false;
      // 0 switches on, 1 off.
      s.power = f[1] == 0;
      return true;
    case 0xF0:
      s.mode = Mode::kCct;
      s.brightness = f[1] + f[6] / 10.0;
      s.kelvin = f[2] * 100;
      s.gm_units = static_cast<std::int8_t>(f[5]);
      return true;
    case 0xF1:
      s.mode = Mode::kHsi;
      s.brightness = f[1] + f[6] / 10.0;
      // Low byte first, unlike the wide levels: 0x68 0x01 is 360.
      s.hue = f[2] | (f[3] << 8);
      s.saturation = f[4];
      return true;
    case 0xF2:
      s.mode = Mode::kRgbw;
      s.brightness = f[1] + f[6] / 10.0;
      s.levels = {f[2], f[3], f[4], f[5]};
      return true;
    default:
      return false;
  }
}

void SimGodoxLight::OnAccess(const SimMeshNode::Access& access) {
  if (access.opcode != kOpcode || access.device_key) return;
  std::lock_guard guard(mu_);
  State next = state_;
  const bool valid = Apply(access.params, next);
  frames_.push_back({access.params, valid});
  if (valid) {
    state_ = next;
  } else {
    ++rejected_;
  }
}

SimGodoxLight::State SimGodoxLight::Now() const {
  std::lock_guard guard(mu_);
  return state_;
}

std::vector<SimGodoxLight::Received> SimGodoxLight::Frames() const {
  std::lock_guard guard(mu_);
  return frames_;
}

int SimGodoxLight::Rejected() const {
  std::lock_guard guard(mu_);
  return rejected_;
}

}  // namespace lumora::testing
