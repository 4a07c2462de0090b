// A light's side of reading state back from its device: the read-back gate, fed with every write
// the light asks for and every one its writer reports sent, and the judgement of a reported value
// against that gate and the writer's outstanding writes.
#pragma once

#include <memory>
#include <utility>

#include "engine/base/runtime/event.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/links/readback_token.h"

namespace lumora::lights::kit {

class Readback {
 public:
  explicit Readback(std::shared_ptr<core::ReadbackGate> gate) : gate_(std::move(gate)) {}

  bool HasGate() const { return gate_ != nullptr; }

  // Records each quantity the writer reports sent and asks it what is outstanding; the writer
  // must outlive this. The subscription holds the gate, not the light: a send may end after the
  // light is gone.
  template <class Writer>
  void Follow(Writer& writer) {
    outstanding_ = &writer;
    sent_ = writer.Sent().Subscribe([gate = gate_](const auto& sent) {
      for (auto quantity : sent) gate->RecordWrite(static_cast<core::LightStateField>(quantity));
    });
  }

  void RecordWrite(core::LightStateField field) const { gate_->RecordWrite(field); }
  core::ReadbackToken Capture() const { return gate_->Capture(); }
  // Asked of the gate again after the writer: a send may have ended in between.
  bool Accept(core::LightStateField field, const core::ReadbackToken& token) const {
    return gate_->ShouldAccept(field, token) && !outstanding_->HasOutstanding(field) &&
           gate_->ShouldAccept(field, token);
  }
  void Reset() const { gate_->Reset(); }

 private:
  std::shared_ptr<core::ReadbackGate> gate_;
  const core::IOutstandingWrites* outstanding_ = nullptr;
  core::Subscription sent_;
};

}  // namespace lumora::lights::kit
