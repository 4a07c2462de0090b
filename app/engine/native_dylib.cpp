#include "app/engine/native_dylib.h"

#include <unistd.h>

#include <cstdlib>

namespace lumora::app {

std::vector<std::string> NativeDylib::candidatePaths(
    const std::optional<std::string>& override_path, const std::optional<std::string>& app_folder) {
  std::vector<std::string> out;
  if (override_path) out.push_back(*override_path);
  if (app_folder) {
    out.push_back(*app_folder + "/../lib/lumora/" + kFileName);
    out.push_back(*app_folder + "/../lib/" + kFileName);
  }
  out.emplace_back(kFileName);
  return out;
}

std::vector<std::string> NativeDylib::candidatePaths() {
  const char* env = std::getenv("LUMORA_NATIVE_DYLIB");
  return candidatePaths(env ? std::optional<std::string>(env) : std::nullopt, appFolder());
}

std::optional<std::string> NativeDylib::appFolder() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : exe.substr(0, slash);
}

}  // namespace lumora::app
