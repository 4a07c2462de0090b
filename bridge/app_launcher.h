// Starts the app in the background when a tool is called while the bridge has no connection,
// at most once in any ten seconds: the "lumora" program beside the bridge, else the one on the
// PATH (or the program a test names), with "--on-demand", directly, detached, never waited for.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/log.h"

namespace lumora::bridge {

class AppLauncher {
 public:
  // Milliseconds on a steady clock.
  using Clock = std::function<std::int64_t()>;

  static constexpr std::chrono::milliseconds kMinInterval{10000};
  static constexpr std::string_view kOnDemandArgument = "--on-demand";

  // `app_path`: the program to start; none means `FindApp` from this program's folder.
  AppLauncher(std::optional<std::string> app_path, const Log& log, Clock clock,
              std::chrono::milliseconds min_interval = kMinInterval);

  // Never fails towards its caller: problems go to the log.
  void TryLaunch();

  // The executable "lumora" in `own_folder`, else the first one in the folders of `search_path`
  // (a PATH value; empty entries are skipped, so the current folder is never searched). Throws
  // std::runtime_error when there is none.
  static std::string FindApp(const std::filesystem::path& own_folder, std::string_view search_path);
  // `FindApp` for this process: the folder of the running program (links followed) and PATH.
  static std::string DefaultAppPath();

 private:
  static constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::min();

  std::optional<std::string> app_path_;
  const Log& log_;
  Clock clock_;
  std::chrono::milliseconds min_interval_;
  std::atomic<std::int64_t> last_attempt_{kNever};
};

// Starts `path` with `arguments` in a session of its own, standard streams on /dev/null and no
// other descriptor inherited; returns once the program runs. Throws std::system_error when it
// cannot be started.
void SpawnDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace lumora::bridge
