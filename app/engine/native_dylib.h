// Where the app looks for the engine library, in search order.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lumora::app {

struct NativeDylib {
  static constexpr const char* kFileName = "libLumora.Native.so";

  // LUMORA_NATIVE_DYLIB when set (as it stands, even empty); then the private folder of an
  // installed app (<bin>/../lib/lumora, kept off the system's library path); then the build tree's
  // lib folder beside the app's folder (<bin>/../lib); then the bare name for the loader's own
  // search. The two app-folder entries are left out when the app's folder is unknown.
  static std::vector<std::string> candidatePaths(const std::optional<std::string>& override_path,
                                                 const std::optional<std::string>& app_folder);
  // The same from this process: its environment and the folder of /proc/self/exe.
  static std::vector<std::string> candidatePaths();
  static std::optional<std::string> appFolder();
};

}  // namespace lumora::app
