// What Litra tests run on: the test executor (which also stands in for the blocking pool, so
// fake device I/O runs in order on the test's thread), the virtual clock, a scripted HID device
// list, and helpers that run a task to its end or let virtual time pass.
#pragma once

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/base/runtime/spawn.h"
#include "engine/lights/litra/litra_hid.h"
#include "testing/hid/fake_litra.h"
#include "testing/hid/scripted_hid_device_list.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class LitraTestBed {
 public:
  LitraTestBed() = default;
  LitraTestBed(const LitraTestBed&) = delete;
  LitraTestBed& operator=(const LitraTestBed&) = delete;

  core::Executor Executor() { return executor.Get(); }
  litra::LitraHidContext Context() { return {devices, executor.Get(), &clock}; }

  // Runs the task until it ends, with the time that passes on the way (at most `limit`).
  template <class T>
  T Run(core::Task<T> task, core::Duration limit = std::chrono::seconds(60)) {
    std::exception_ptr error;
    bool done = false;
    if constexpr (std::is_void_v<T>) {
      core::Spawn(executor.Get(), std::move(task), [&](std::exception_ptr e) {
        error = e;
        done = true;
      });
      Drive(done, limit);
      if (error) std::rethrow_exception(error);
    } else {
      std::optional<T> value;
      core::Spawn(executor.Get(), std::move(task), [&](std::exception_ptr e, T v) {
        error = e;
        if (!e) value.emplace(std::move(v));
        done = true;
      });
      Drive(done, limit);
      if (error) std::rethrow_exception(error);
      return std::move(*value);
    }
  }

  // Plugs the fake in and opens a paced link to it, as the provider would.
  std::shared_ptr<litra::ILitraLink> PlugAndLink(
      FakeLitra& fake, std::function<hid::HidResponder(hid::HidResponder)> fault = {}) {
    fake.PlugInto(*devices, std::move(fault));
    litra::LitraDevice device{.DevicePath = fake.GetOptions().path};
    return litra::LitraHid::OpenLink(device, Context());
  }

  // Runs what is ready, then lets `d` of virtual time pass.
  void Pass(core::Duration d) { executor.AdvanceAndRun(clock, d); }
  void Settle() { executor.RunUntilIdle(); }

  TestExecutor executor;
  VirtualClock clock;
  std::shared_ptr<ScriptedHidDeviceList> devices = std::make_shared<ScriptedHidDeviceList>();

 private:
  // Runs until done, advancing virtual time timer by timer while nothing else is ready.
  void Drive(const bool& done, core::Duration limit) {
    const core::TimePoint end = clock.Now() + limit;
    executor.RunUntilIdle();
    while (!done) {
      const auto next = clock.NextDue();
      if (!next || *next > end) throw std::runtime_error("the task did not finish");
      clock.AdvanceTo(*next);
      executor.RunUntilIdle();
    }
  }
};

}  // namespace lumora::testing
