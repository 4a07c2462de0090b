/*
 * Keeps one record per family with its real flow, its mock once made, and the flow now current.
 * Pick reads the setting, swaps the current flow and cancels the one it replaced, while Current
 * only reads. Change events of both flows are forwarded into the family's own event, so a
 * subscriber need not follow a switch. Steps run in the shared task scope inside a wrapper that
 * catches and traces their failures.
 */
#include "engine/facade/pairing_registry.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/base/runtime/cancellation.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"

namespace lumora::facade {

// Lives on the heap behind a unique_ptr, so its address stays fixed; the subscriptions below and
// the references Changed returns depend on that.
struct PairingRegistry::Family {
  lights::PairingFlowRegistration registration;
  core::Event<> changed;
  core::Subscription real_changed;

  std::once_flag mock_once;
  std::shared_ptr<lights::IPairingFlow> mock;  // set once, under mock_once
  core::Subscription mock_changed;

  mutable std::mutex mu;  // the current flow's own lock
  std::shared_ptr<lights::IPairingFlow> current;
};

namespace {

// The tag is taken by value because the coroutine frame must own it: Run returns while the step
// may still be going.
core::Task<void> WatchStep(std::string tag, core::Task<void> step) {
  try {
    co_await std::move(step);
  } catch (const core::OperationCanceled&) {
    // Cancelled by the flow's own Cancel or by the engine's disposal: nothing faulted.
  } catch (...) {
    core::Trace::WriteLine(
        tag + " pairing step faulted: " + core::ExceptionText(std::current_exception()));
  }
}

}  // namespace

PairingRegistry::PairingRegistry(core::ISettingsService& settings, core::TaskScope& steps)
    : settings_(settings), steps_(steps) {}

PairingRegistry::~PairingRegistry() = default;

void PairingRegistry::Add(lights::PairingFlowRegistration registration) {
  if (!registration.real) {
    throw std::invalid_argument("The pairing family \"" + registration.family + "\" has no flow.");
  }
  if (!registration.make_mock) {
    throw std::invalid_argument("The pairing family \"" + registration.family +
                                "\" has no mock flow.");
  }
  if (families_.contains(registration.family)) {
    throw std::invalid_argument("The pairing family \"" + registration.family +
                                "\" is registered twice.");
  }
  auto family = std::make_unique<Family>();
  Family* raw = family.get();
  family->current = registration.real;
  family->real_changed = registration.real->Changed().Subscribe([raw] { raw->changed.Raise(); });
  // The key is copied before the registration is moved away; afterwards its strings can no longer
  // be relied on.
  std::string name = registration.family;
  family->registration = std::move(registration);
  families_.emplace(std::move(name), std::move(family));
}

bool PairingRegistry::Has(std::string_view family) const { return families_.contains(family); }

void PairingRegistry::BeforeMockSwitch(bool on) const {
  for (const auto& [name, family] : families_) {
    if (family->registration.before_mock_switch) family->registration.before_mock_switch(on);
  }
}

void PairingRegistry::AfterMockSwitch(bool on) const {
  for (const auto& [name, family] : families_) {
    if (family->registration.after_mock_switch) family->registration.after_mock_switch(on);
  }
}

PairingRegistry::Family& PairingRegistry::Find(std::string_view family) const {
  auto it = families_.find(family);
  if (it == families_.end()) {
    throw std::invalid_argument("No pairing flow is registered for \"" + std::string(family) +
                                "\".");
  }
  return *it->second;
}

const std::shared_ptr<lights::IPairingFlow>& PairingRegistry::MockOf(Family& family) {
  // Concurrent first picks wait here for one mock. If making it throws or yields null, call_once
  // stays unset and the next pick tries again.
  std::call_once(family.mock_once, [&family] {
    auto mock = family.registration.make_mock();
    if (!mock) throw std::logic_error("The mock pairing flow was not made.");
    family.mock_changed = mock->Changed().Subscribe([raw = &family] { raw->changed.Raise(); });
    family.mock = std::move(mock);
  });
  return family.mock;
}

std::shared_ptr<lights::IPairingFlow> PairingRegistry::Pick(std::string_view name) {
  Family& family = Find(name);
  std::shared_ptr<lights::IPairingFlow> chosen =
      settings_.Get(kMockPairingKey, false) ? MockOf(family) : family.registration.real;
  std::shared_ptr<lights::IPairingFlow> previous;
  {
    std::lock_guard lock(family.mu);
    // Read and replaced under one lock: if two picks both switch from real to mock, the first gets
    // the real flow to cancel and the second gets the mock, which equals its choice and is left
    // alone.
    previous = std::exchange(family.current, chosen);
  }
  // Outside the lock: a cancel announces itself.
  if (previous && previous != chosen) previous->Cancel();
  return chosen;
}

std::shared_ptr<lights::IPairingFlow> PairingRegistry::Current(std::string_view name) const {
  Family& family = Find(name);
  std::lock_guard lock(family.mu);
  return family.current;
}

void PairingRegistry::Run(std::string_view name, core::Task<void> step) {
  Family& family = Find(name);
  steps_.Start(WatchStep(family.registration.fault_tag, std::move(step)),
               family.registration.family + " pairing step");
}

core::Event<>& PairingRegistry::Changed(std::string_view name) { return Find(name).changed; }

}  // namespace lumora::facade
