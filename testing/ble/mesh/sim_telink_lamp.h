// An amaran lamp's Telink firmware on a simulated mesh node: it answers a 0x26 status request
// (frame kind 0x0E) with a 0x26 status frame of its state, applies power, intensity, CCT and HSI
// command frames after checking the checksum in byte 0, and records every frame it was sent.
// Switches make it silent, corrupt its replies' checksum, or stop applying commands.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "testing/ble/mesh/sim_mesh_node.h"

namespace lumora::testing {

class SimTelinkLamp {
 public:
  using Bytes = SimMeshNode::Bytes;

  struct State {
    bool on = false;
    int intensity = 0;  // tenths of a percent
    bool hsi = false;
    int kelvin = 5600;  // CCT states only; 0 when the high range was used
    int tint = 0;       // -10..10
    int hue = 0;
    int saturation = 0;
    friend bool operator==(const State&, const State&) = default;
  };

  struct Received {
    std::uint16_t src = 0;
    Bytes frame;
    bool checksum_ok = false;
  };

  static constexpr std::uint32_t kOpcode = 0x26;

  // Installs the lamp as the node's access hook; the node must outlive the lamp.
  explicit SimTelinkLamp(SimMeshNode& node);
  SimTelinkLamp(SimMeshNode& node, State initial);
  ~SimTelinkLamp();
  SimTelinkLamp(const SimTelinkLamp&) = delete;
  SimTelinkLamp& operator=(const SimTelinkLamp&) = delete;

  void SetSilent(bool silent);
  void SetBadReplyChecksum(bool bad);
  // Sends a status of the current state to `dst`, unasked (a knob turned on the lamp).
  void ReportTo(std::uint16_t dst);
  void Set(State state);

  State Current() const;
  std::vector<Received> Frames() const;
  // The status frame the lamp would send now.
  Bytes StatusFrame() const;

 private:
  void OnAccess(SimMeshNode& node, const SimMeshNode::Access& access);
  Bytes StatusFrameLocked() const;

  SimMeshNode& node_;
  mutable std::mutex mu_;
  State state_;
  bool silent_ = false;
  bool bad_checksum_ = false;
  std::vector<Received> frames_;
};

}  // namespace lumora::testing
