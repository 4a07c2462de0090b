/*
 * Converts between ten-byte frames and lamp state: byte 0 is the checksum, bytes 5 to 8 a packed
 * little-endian word and byte 9 the frame kind. The hook set at construction feeds OnAccess, which
 * records, checks and applies each frame, while StatusFrameLocked packs the state with the same
 * bit layout. State, switches and recorded frames share mu_, which is released before anything is
 * sent through the node.
 */
#include "testing/ble/mesh/sim_telink_lamp.h"

#include <algorithm>

namespace lumora::testing {
namespace {

// Starts at 1 because byte 0 holds the result. Reads up to index 9, so callers check for ten bytes
// first.
std::uint8_t Sum(const SimTelinkLamp::Bytes& frame) {
  unsigned sum = 0;
  for (std::size_t i = 1; i < 10; ++i) sum += frame[i];
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// The cast keeps the top byte's shift unsigned; as an int, a value of 0x80 or more would reach the
// sign bit.
std::uint32_t WordOf(const SimTelinkLamp::Bytes& f) {
  return f[5] | (f[6] << 8) | (f[7] << 16) | (static_cast<std::uint32_t>(f[8]) << 24);
}

}  // namespace

SimTelinkLamp::SimTelinkLamp(SimMeshNode& node, State initial) : node_(node), state_(initial) {
  node_.SetAccessHook(
      [this](SimMeshNode& n, const SimMeshNode::Access& access) { OnAccess(n, access); });
}

SimTelinkLamp::SimTelinkLamp(SimMeshNode& node) : SimTelinkLamp(node, State{}) {}

// The hook captures this, so it must be cleared before the lamp goes away.
SimTelinkLamp::~SimTelinkLamp() { node_.SetAccessHook({}); }

void SimTelinkLamp::SetSilent(bool silent) {
  std::lock_guard lock(mu_);
  silent_ = silent;
}

void SimTelinkLamp::SetBadReplyChecksum(bool bad) {
  std::lock_guard lock(mu_);
  bad_checksum_ = bad;
}

void SimTelinkLamp::Set(State state) {
  std::lock_guard lock(mu_);
  state_ = state;
}

SimTelinkLamp::State SimTelinkLamp::Current() const {
  std::lock_guard lock(mu_);
  return state_;
}

std::vector<SimTelinkLamp::Received> SimTelinkLamp::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

SimTelinkLamp::Bytes SimTelinkLamp::StatusFrame() const {
  std::lock_guard lock(mu_);
  return StatusFrameLocked();
}

SimTelinkLamp::Bytes SimTelinkLamp::StatusFrameLocked() const {
  Bytes f(10, 0);
  f[1] = state_.on ? 1 : 0;
  // Intensity takes the top ten bits; clamping to 1000 keeps it within their limit of 1023.
  std::uint32_t v = static_cast<std::uint32_t>(std::clamp(state_.intensity, 0, 1000)) << 22;
  if (state_.hsi) {
    v |= (static_cast<std::uint32_t>(state_.hue) << 13) |
         (static_cast<std::uint32_t>(state_.saturation) << 6);
    f[9] = 0x81;
  } else {
    const int field = state_.kelvin / 10;
    // Ten bits cannot hold every field, so bit 2 marks an offset of 1000: 12000 K gives 1200, sent
    // as 200 with the flag, and 5600 K is sent as plain 560.
    if (field > 1000) {
      v |= (static_cast<std::uint32_t>(field - 1000) << 12) | 4u;
    } else {
      v |= static_cast<std::uint32_t>(field) << 12;
    }
    // The offset makes tint unsigned: -10 to 10 becomes 0 to 20.
    v |= static_cast<std::uint32_t>(state_.tint + 10) << 5;
    f[9] = 0x82;
  }
  for (int i = 0; i < 4; ++i) f[5 + i] = static_cast<std::uint8_t>(v >> (8 * i));
  // Summed last, once every other byte is final.
  f[0] = Sum(f);
  if (bad_checksum_) f[0] ^= 0x5A;
  return f;
}

void SimTelinkLamp::ReportTo(std::uint16_t dst) { node_.SendAccess(dst, kOpcode, StatusFrame()); }

void SimTelinkLamp::OnAccess(SimMeshNode& node, const SimMeshNode::Access& access) {
  if (access.opcode != kOpcode) return;
  std::optional<Bytes> reply;
  {
    std::lock_guard lock(mu_);
    const Bytes& f = access.params;
    const bool ok = f.size() == 10 && f[0] == Sum(f);
    // Recorded before the check, so Frames also shows rejected frames.
    frames_.push_back({access.src, f, ok});
    if (!ok) return;
    const std::uint32_t v = WordOf(f);
    const int intensity = static_cast<int>((v >> 22) & 0x3FF);
    switch (f[9]) {
      case 0x0E:
        if (!silent_) reply = StatusFrameLocked();
        break;
      case 0x8C:
        state_.on = f[8] != 0;
        break;
      case 0x8F:
        state_.intensity = intensity;
        break;
      case 0x82: {
        state_.intensity = intensity;
        state_.hsi = false;
        const int field = static_cast<int>((v >> 12) & 0x3FF);
        state_.kelvin = (v & 4u) != 0 ? (field + 1000) * 10 : field * 10;
        state_.tint = static_cast<int>((v >> 5) & 0x7F) - 10;
        break;
      }
      case 0x81:
        state_.intensity = intensity;
        state_.hsi = true;
        state_.hue = static_cast<int>((v >> 13) & 0x1FF);
        state_.saturation = static_cast<int>((v >> 6) & 0x7F);
        break;
      default:
        break;
    }
  }
  if (reply) node.SendAccess(access.src, kOpcode, *reply);
}

}  // namespace lumora::testing
