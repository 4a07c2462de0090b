// The pairing flows the makers registered, one per family. The flow that serves the app is picked
// at each search or begin from the setting "Debug_MockPairing": the mock flow is made on first
// use and kept, and switching cancels the flow that served before. Readers use the current flow
// without picking; a flow's state is read through the flow, under its own lock.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/pairing_flow.h"

namespace lumora::facade {

class PairingRegistry {
 public:
  static constexpr char kMockPairingKey[] = "Debug_MockPairing";

  // Both must outlive the registry; steps run in `steps`.
  PairingRegistry(core::ISettingsService& settings, core::TaskScope& steps);
  ~PairingRegistry();
  PairingRegistry(const PairingRegistry&) = delete;
  PairingRegistry& operator=(const PairingRegistry&) = delete;

  // While the facade is built only. Throws std::invalid_argument for a family given twice, or
  // without a real flow or a way to make its mock.
  void Add(lights::PairingFlowRegistration registration);
  bool Has(std::string_view family) const;

  // The flow a search or begin uses now (see above). Throws std::invalid_argument for a family
  // nobody registered.
  std::shared_ptr<lights::IPairingFlow> Pick(std::string_view family);
  // The flow the last pick chose; the real flow before any pick.
  std::shared_ptr<lights::IPairingFlow> Current(std::string_view family) const;

  template <class Flow>
  std::shared_ptr<Flow> PickAs(std::string_view family) {
    return std::dynamic_pointer_cast<Flow>(Pick(family));
  }
  template <class Flow>
  std::shared_ptr<Flow> CurrentAs(std::string_view family) const {
    return std::dynamic_pointer_cast<Flow>(Current(family));
  }

  // Starts a step of the family's flow and returns; a step that fails writes the trace line
  // "<tag> pairing step faulted: " and the failure.
  void Run(std::string_view family, core::Task<void> step);

  // Raised after every change of the family's real or mock flow, on the thread of the change.
  core::Event<>& Changed(std::string_view family);

  // The families' hooks around a switch of mock pairing, in family order.
  void BeforeMockSwitch(bool on) const;
  void AfterMockSwitch(bool on) const;

 private:
  struct Family;

  Family& Find(std::string_view family) const;
  const std::shared_ptr<lights::IPairingFlow>& MockOf(Family& family);

  core::ISettingsService& settings_;
  core::TaskScope& steps_;
  std::map<std::string, std::unique_ptr<Family>, std::less<>> families_;
};

}  // namespace lumora::facade
