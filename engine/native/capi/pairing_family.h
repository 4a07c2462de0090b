// What every pairing family's exports start from: the process's pairing registry and the family's
// flow as the type its exports drive, picked at a search or begin, or the one picked last.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/facade/pairing_registry.h"
#include "engine/native/capi/native_engine.h"

namespace lumora::capi {

inline facade::PairingRegistry& Pairing() { return NativeEngine::Process().Facade().Pairing(); }

template <class Flow>
class PairingFamily {
 public:
  // `what` names the flow in the error of a registry that holds another type ("the Hue pairing
  // flow").
  constexpr PairingFamily(std::string_view family, std::string_view what)
      : family_(family), what_(what) {}

  // The flow a search or begin picks by the setting "Debug_MockPairing".
  std::shared_ptr<Flow> Pick() const { return Checked(Pairing().PickAs<Flow>(family_)); }
  // The flow the last search or begin picked.
  std::shared_ptr<Flow> Current() const { return Checked(Pairing().CurrentAs<Flow>(family_)); }
  // Starts a step without waiting; a fault is traced with the family's tag.
  void Run(core::Task<void> step) const { Pairing().Run(family_, std::move(step)); }
  std::string_view Family() const { return family_; }

 private:
  std::shared_ptr<Flow> Checked(std::shared_ptr<Flow> flow) const {
    if (!flow) throw std::logic_error(std::string(what_) + " is of another type");
    return flow;
  }

  std::string_view family_;
  std::string_view what_;
};

}  // namespace lumora::capi
