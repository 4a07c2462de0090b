// OBS's own files and process, for the fix-it steps: turning its WebSocket server on in its
// settings file, finding, opening and restarting OBS. Programs start without a shell, detached,
// and outside a Flatpak sandbox when the engine runs inside one.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/scenes/links/scene_link_service.h"

namespace lumora::scenes::links {

struct StartInfo {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const StartInfo&) const = default;
};

struct LinuxHost {
  bool sandboxed = false;
  // Whether "/.flatpak-info" exists.
  static LinuxHost Detect();
  // Wrapped in "flatpak-spawn --host" inside a sandbox.
  StartInfo Start(std::string program, std::vector<std::string> arguments) const;
};

// The changed text of a config.json that turns the server on with a password (the one there, or
// 16 random letters and digits), or none when it is on already or the root is no object.
std::optional<std::string> WithServerOn(const std::string& text);

class ObsControl final : public IObsControl {
 public:
  struct Platform {
    std::vector<std::filesystem::path> folders;
    std::filesystem::path proc = "/proc";
    LinuxHost host;
    // Starts a program detached; false when it cannot.
    std::function<bool(const StartInfo&)> start;
    // Finds a program on PATH.
    std::function<std::optional<std::string>(const std::string&)> find_program;
    // Sends the signal to the process; false when that fails.
    std::function<bool(int pid, int signal)> signal;
  };
  static Platform System();

  // The restart runs on `executor` and waits on `clock`.
  ObsControl(Platform platform, core::Executor executor, core::IClock& clock);
  // Ends a restart still waiting for OBS to quit.
  core::Task<void> DisposeAsync() override;

  std::vector<std::string> ConfigsWithServerOff() override;
  std::vector<std::string> TurnOnServer(const std::vector<std::string>& paths) override;
  bool IsObsRunning() override;
  bool OpenObs() override;
  void StartRestart() override;

  // The engine user's own processes whose comm is "obs".
  std::vector<int> ObsProcesses() const;
  // Interrupts OBS, waits up to 180 s for it to end (a pidfd), starts it again. The platform's
  // failures are logged; anything else is raised (StartRestart reports it).
  core::Task<void> RestartAsync();

 private:
  bool TryStart(const StartInfo& info);
  Platform platform_;
  core::IClock& clock_;
  core::TaskScope scope_;
};

}  // namespace lumora::scenes::links
