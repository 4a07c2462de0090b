// libFuzzer target for the settings file as the store loads it at start: any content loads
// (mended, or set aside and replaced by an empty store), and what loaded must save and load
// again to the same keys and values.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/settings/file_settings_service.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

namespace fs = std::filesystem;
using lumora::core::FileSettingsService;

// Every key and value in the store's order; the rewrite leaves them as they are.
std::vector<std::string> Contents(FileSettingsService& store) {
  std::vector<std::string> seen;
  store.RewriteAll([&](std::string_view s) {
    seen.emplace_back(s);
    return std::string(s);
  });
  return seen;
}

const fs::path& Folder() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("lumora-settings-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path file = Folder() / "settings.json";
  fs::remove_all(Folder());
  fs::create_directories(Folder());
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::vector<std::string> first;
  {
    FileSettingsService store(file, lumora::core::SystemClock::Instance(), {.sleep = [](auto) {}});
    first = Contents(store);
    // A change and its undoing make the store write the file as it holds it; the key must be
    // one the file does not hold, or the undoing would delete what was loaded.
    std::string key = "fuzz.roundtrip";
    while (std::find(first.begin(), first.end(), key) != first.end()) key += "_";
    store.SetText(key, "1");
    store.Delete(key);
    store.Flush();
  }
  FileSettingsService again(file, lumora::core::SystemClock::Instance(), {.sleep = [](auto) {}});
  lumora::fuzz::Check(Contents(again) == first);
  return 0;
}
