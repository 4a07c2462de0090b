// The part of a hub's light (Hue, Home Assistant) that its connection reads: the description it
// was made from (its Id, Name and Model name the light), its writer and its read-back. A maker's
// light derives from it and keeps what a set sends and what a report changes.
#pragma once

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "engine/core/links/readback_gate.h"
#include "engine/lights/kit/light_base.h"
#include "engine/lights/kit/readback.h"

namespace lumora::lights::kit {

template <class Description, class LightWriter>
class HubLight : public LightBase {
 public:
  const Description& Spec() const { return spec_; }
  const std::shared_ptr<LightWriter>& Writer() const { return writer_; }
  core::ReadbackToken CaptureReadback() const { return readback_.Capture(); }
  void ResetReadback() {
    std::lock_guard lock(mu_);
    readback_.Reset();
  }
  double Temperature() const { return Load(temperature_); }

 protected:
  // `serial` is the description's member that holds the light's serial; the writer and the
  // gate are required.
  template <class Serial>
  HubLight(core::LightBrand brand, Serial Description::*serial, Description description,
           std::shared_ptr<LightWriter> writer, std::shared_ptr<core::ReadbackGate> gate)
      : LightBase({.id = description.Id,
                   .name = description.Name,
                   .brand = brand,
                   .connectivity = core::Connectivity::WiFi,
                   .serial = description.*serial,
                   .model = description.Model,
                   .user_removable = true},
                  {}),
        spec_(std::move(description)),
        writer_(std::move(writer)),
        readback_(std::move(gate)) {
    if (!writer_) throw std::invalid_argument("writer");
    if (!readback_.HasGate()) throw std::invalid_argument("gate");
    readback_.Follow(*writer_);
  }

  const Description spec_;
  const std::shared_ptr<LightWriter> writer_;
  Readback readback_;
  double temperature_ = 4000;  // under the light's lock
};

}  // namespace lumora::lights::kit
