// Runs one scenario against a freshly loaded engine in a child process: its own settings folder
// (LUMORA_SETTINGS_PATH in a new temporary folder), its own environment, and a time limit. The
// child's assertion failures fail the calling test.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/native/native_binding.h"

namespace lumora::testing {

struct ScenarioContext {
  NativeBinding& lib;
  std::filesystem::path folder;  // holds settings.json and Logs
};

using ScenarioEnvironment = std::map<std::string, std::optional<std::string>>;

// Variables of the engine that are not named in `environment` are unset in the child.
void RunScenario(const ScenarioEnvironment& environment,
                 const std::function<void(ScenarioContext&)>& body,
                 std::chrono::seconds limit = std::chrono::seconds(60));

// As RunScenario, in a network namespace the child makes for itself before the engine is loaded,
// with only its loopback up: nothing the engine sends or binds reaches this computer's network.
void RunScenarioInOwnNetwork(const ScenarioEnvironment& environment,
                             const std::function<void(ScenarioContext&)>& body,
                             std::chrono::seconds limit = std::chrono::seconds(60));
// Whether a child may make a network namespace here (it needs root); `why` says why not.
bool CanOwnNetwork(std::string& why);

// The text of an engine string, released with lm_string_free; "<null>" for a null result.
std::string Take(NativeBinding& lib, char* text);

// Records change callbacks (a C function pointer has no state: one recorder per process).
class ChangeRecorder {
 public:
  static ChangeRecorder& Instance();
  static void OnChange(int32_t handle, int32_t key);
  static void OnLightsChanged();

  void Clear();
  std::vector<std::pair<int32_t, int32_t>> Calls() const;
  std::vector<int32_t> KeysFor(int32_t handle) const;
  int LightsChangedCount() const;
  // Waits up to `limit` until at least `count` lights-changed calls arrived.
  bool WaitForLightsChanged(int count,
                            std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Waits up to `limit` until `done` holds for the calls so far.
  bool WaitFor(const std::function<bool(const std::vector<std::pair<int32_t, int32_t>>&)>& done,
               std::chrono::milliseconds limit = std::chrono::milliseconds(5000));

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<int32_t, int32_t>> calls_;
  int lights_changed_ = 0;
};

}  // namespace lumora::testing
