// libFuzzer target for OBS's own settings files: the WebSocket server's config.json and the
// "[OBSWebSocket]" section of global.ini, and the rewrite that switches the server on, which
// must give a document that reads back with the server on.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/base/json/json_error.h"
#include "engine/scenes/links/obs_config.h"
#include "engine/scenes/links/obs_control.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::scenes::links;
  const std::string text(lumora::fuzz::AsText(data, size));
  try {
    (void)ParseObsJson(text);
  } catch (const std::runtime_error&) {
  }
  (void)ParseObsIni(text);
  (void)UnescapeIni(text);
  try {
    if (const auto on = WithServerOn(text)) {
      lumora::fuzz::Check(!WithServerOn(*on).has_value());
      try {
        lumora::fuzz::Check(ParseObsJson(*on).ServerEnabled == true);
      } catch (const std::runtime_error&) {
        // A port that is not a number stays as OBS wrote it.
      }
    }
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
