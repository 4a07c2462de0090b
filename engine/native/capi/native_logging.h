// Starts the application log for the engine library: rolling files in "Logs" beside the settings
// file, warnings and errors on standard error, and a last line for errors that nothing caught.
#pragma once

#include <filesystem>

namespace lumora::capi {

struct NativeLogging {
  // "Logs" in the settings file's folder; "Logs" in "." when the path has no folder part.
  static std::filesystem::path LogDirectory(const std::filesystem::path& settings_path);
  // Once per process; later calls change nothing. Returns true.
  static bool Start(const std::filesystem::path& settings_path);
};

}  // namespace lumora::capi
