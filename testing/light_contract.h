// What every maker's provider and lights promise, as one test body (engine/lights/
// light_contract_test.cpp) over one bed per maker (engine/lights/light_contract_<maker>_test.cpp):
// the bed builds the maker's provider over its fake peer, and the body drives it through the
// light list and core::ILight only.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/core/model/light_manager.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

// How a bed lets the maker's time pass.
class ContractTime {
 public:
  virtual ~ContractTime() = default;
  virtual core::Executor Executor() = 0;
  virtual VirtualClock& Clock() = 0;
  // Lets time run until `done` holds; false when it still does not within the bound.
  virtual bool Until(const std::function<bool()>& done) = 0;
  // Lets `span` of the maker's time go by.
  virtual void Pass(core::Duration span) = 0;

  // Runs `task` to its end within the bound; false when it did not end.
  bool Finish(core::Task<void> task) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    core::Spawn(Executor(), std::move(task), [ended](std::exception_ptr) { *ended = true; });
    return Until([&] { return ended->load(); });
  }
};

// The test executor on virtual time: every step is exact, nothing runs between steps.
class VirtualContractTime final : public ContractTime {
 public:
  core::Executor Executor() override { return executor_.Get(); }
  VirtualClock& Clock() override { return clock_; }
  bool Until(const std::function<bool()>& done) override {
    for (int step = 0; step < 6000; ++step) {
      if (done()) return true;
      executor_.AdvanceAndRun(clock_, std::chrono::milliseconds(50));
    }
    return done();
  }
  void Pass(core::Duration span) override { executor_.AdvanceAndRun(clock_, span); }

 private:
  TestExecutor executor_;
  VirtualClock clock_;
};

// For a peer behind a real socket or a blocking device read: a pool of threads, with the
// virtual clock moved on while the test waits, ten times as fast as the wall clock.
class PoolContractTime final : public ContractTime {
 public:
  explicit PoolContractTime(std::size_t threads = 2) : runtime_(threads, threads) {}
  core::Executor Executor() override { return runtime_.GetExecutor(); }
  VirtualClock& Clock() override { return clock_; }
  bool Until(const std::function<bool()>& done) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      Step();
    }
    return done();
  }
  void Pass(core::Duration span) override {
    for (core::Duration gone{}; gone < span; gone += kStep) Step();
  }

 private:
  static constexpr core::Duration kStep = std::chrono::milliseconds(50);
  void Step() {
    clock_.Advance(kStep);
    std::this_thread::sleep_for(kStep / 10);
  }
  VirtualClock clock_;
  core::Runtime runtime_;  // after the clock: its threads stop first
};

// One maker's provider over its fake peer, with one light.
class MakerBed {
 public:
  // What does not apply to a maker, and why.
  struct Exceptions {
    std::optional<std::string> never_unavailable;
    std::optional<std::string> no_refresh;
    std::optional<std::string> no_removal;
    // A provider that takes its lights out of the list when it is disposed, against what
    // lights::ILightProvider promises; the suite holds it to what it does, and says so.
    std::optional<std::string> retires_lights_at_disposal;
  };

  explicit MakerBed(std::unique_ptr<ContractTime> time) : time_(std::move(time)) {}
  virtual ~MakerBed() = default;
  MakerBed(const MakerBed&) = delete;
  MakerBed& operator=(const MakerBed&) = delete;

  ContractTime& Time() { return *time_; }
  core::LightManager& Lights() { return lights_; }

  // Starts the provider with its peer present; the body waits for the light.
  virtual void Start() = 0;
  // The brightness values in percent the peer took, in the order they arrived.
  virtual std::vector<int> Written() = 0;
  // How many requests or messages of any kind the peer has had.
  virtual std::size_t Heard() = 0;
  // The peer goes out of reach, or comes back.
  virtual void SetAway(bool away) = 0;
  // The peer stops answering what it is asked, so a refresh stays in flight.
  virtual void HoldAnswers() = 0;
  // The peer takes its time over each write, so that later requests meet one on the wire (a
  // peer on virtual time needs none: requests made together all come before the first send).
  virtual void SlowWrites(bool) {}
  virtual core::Task<void> DisposeAsync() = 0;
  // The maker's part that forgets a light on the user's request, when it has one.
  virtual core::IRemovableLightProvider* Removal() { return nullptr; }
  virtual Exceptions DoesNotApply() const { return {}; }

 private:
  // First, so it outlives everything the maker's parts run on it.
  std::unique_ptr<ContractTime> time_;
  core::LightManager lights_{[](std::string_view) {}};
};

// A maker's discovery that finds the same devices whenever it is asked (none, for a maker of
// saved hubs whose hub is handed in).
template <class Discovery, class Device>
class Finds final : public Discovery {
 public:
  explicit Finds(std::vector<Device> devices = {}) : devices_(std::move(devices)) {}
  core::Task<std::vector<Device>> DiscoverAsync(core::Duration, core::CancellationToken) override {
    co_return devices_;
  }

 private:
  const std::vector<Device> devices_;
};

// A provider's own removal (a saved-hub provider's), through the interface the removal service
// asks.
template <class Provider>
class RemovalOf final : public core::IRemovableLightProvider {
 public:
  explicit RemovalOf(Provider& provider) : provider_(provider) {}
  core::Task<bool> TryRemoveLightAsync(std::string light_id) override {
    return provider_.TryRemoveLightAsync(std::move(light_id));
  }

 private:
  Provider& provider_;
};

struct MakerCase {
  std::string name;
  std::function<std::unique_ptr<MakerBed>()> make;
};

class LightContract : public ::testing::TestWithParam<MakerCase> {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::shared_ptr<core::ILight> Light();
  // Sends the levels one after the other, as the app does, without waiting for the peer.
  void Write(std::vector<int> levels);
  // Whether the last value the peer took becomes `level`.
  bool Reaches(int level);
  bool Dispose();

  std::unique_ptr<MakerBed> bed_;
  bool disposed_ = false;
};

// Every number that follows `"key":` in the bodies, in order (a JSON body's member, wherever it
// nests).
inline std::vector<double> NumbersAfter(const std::vector<std::string>& bodies,
                                        const std::string& key) {
  const std::regex number("\"" + key + "\"\\s*:\\s*(-?[0-9]+(\\.[0-9]+)?)");
  std::vector<double> out;
  for (const auto& body : bodies) {
    for (std::sregex_iterator it(body.begin(), body.end(), number), end; it != end; ++it) {
      out.push_back(std::stod((*it)[1].str()));
    }
  }
  return out;
}

// The bodies of recorded requests.
template <class Requests>
std::vector<std::string> BodiesOf(const Requests& requests) {
  std::vector<std::string> bodies;
  for (const auto& request : requests) bodies.push_back(request.body);
  return bodies;
}

// Device levels as percents of `full`, rounded.
inline std::vector<int> Percents(const std::vector<double>& levels, double full = 100) {
  std::vector<int> out;
  for (double level : levels) out.push_back(static_cast<int>(std::lround(level * 100 / full)));
  return out;
}

// A failure names its maker rather than the case's bytes.
inline void PrintTo(const MakerCase& maker, std::ostream* out) { *out << maker.name; }

inline std::string MakerCaseName(const ::testing::TestParamInfo<MakerCase>& info) {
  return info.param.name;
}

}  // namespace lumora::testing

// Runs the contract over a maker's bed, within namespace lumora::testing:
// LUMORA_LIGHT_CONTRACT(Elgato, ElgatoBed).
#define LUMORA_LIGHT_CONTRACT(maker, bed)                                                        \
  INSTANTIATE_TEST_SUITE_P(                                                                      \
      maker, LightContract,                                                                      \
      ::testing::Values(MakerCase{#maker, [] { return std::unique_ptr<MakerBed>(new bed()); }}), \
      MakerCaseName)

namespace lumora::testing {}  // namespace lumora::testing
