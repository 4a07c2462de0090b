/*
 * Keeps the source and the control of a light change in two flow-local slots. From and Through
 * note both slots, set one and hand back a Scope, which puts both back when it closes.
 */
#include "engine/core/model/light_change_context.h"

#include <utility>

#include "engine/base/runtime/flow.h"

namespace lumora::core {
namespace {
const FlowLocal<LightChangeSource> kSource;
const FlowLocal<LightControl> kControl;
}  // namespace

// The moved-from scope turns inactive, so the old values are restored once, by the new owner.
LightChangeContext::Scope::Scope(Scope&& o) noexcept
    : active_(std::exchange(o.active_, false)),
      previous_source_(o.previous_source_),
      previous_control_(o.previous_control_) {}

LightChangeContext::Scope& LightChangeContext::Scope::operator=(Scope&& o) noexcept {
  if (this != &o) {
    // An active scope closes first, which restores its own values before the other's are taken
    // over.
    Dispose();
    active_ = std::exchange(o.active_, false);
    previous_source_ = o.previous_source_;
    previous_control_ = o.previous_control_;
  }
  return *this;
}

void LightChangeContext::Scope::Dispose() {
  if (!std::exchange(active_, false)) return;
  // An empty previous value is written back as empty, so SourceIfSet reports none again.
  kSource.Set(previous_source_);
  kControl.Set(previous_control_);
}

LightChangeSource LightChangeContext::Source() {
  return kSource.Get().value_or(LightChangeSource::Ui);
}

std::optional<LightChangeSource> LightChangeContext::SourceIfSet() { return kSource.Get(); }

std::optional<LightControl> LightChangeContext::ThroughControl() { return kControl.Get(); }

LightChangeContext::Scope LightChangeContext::From(LightChangeSource source) {
  Scope scope(kSource.Get(), kControl.Get());
  kSource.Set(source);
  return scope;
}

LightChangeContext::Scope LightChangeContext::Through(LightControl control) {
  Scope scope(kSource.Get(), kControl.Get());
  kControl.Set(control);
  return scope;
}

LightChangeSource LightChangeContext::SourceFromInt(int value) {
  // 5 is Automation, the highest source; a new source needs a higher bound.
  return value >= 0 && value <= 5 ? static_cast<LightChangeSource>(value) : LightChangeSource::Ui;
}

}  // namespace lumora::core
