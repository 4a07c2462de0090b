// libFuzzer target for the studio app's scene socket: the input is the byte stream the socket
// delivers, cut into frames (type, big-endian length, payload) as the connection does, each
// payload dispatched to a listener that checks what it is told.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scenes/links/kivo_scene_source.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::scenes::links;
using lumora::fuzz::Check;

struct CheckingListener final : ISceneSourceListener {
  void Catalogue(const std::vector<ExternalScene>& scenes) override {
    for (const auto& scene : scenes) Check(!scene.Id.empty() && !scene.Name.empty());
  }
  void Current(const std::string& external_id, bool) override { Check(!external_id.empty()); }
  void Renamed(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CheckingListener listener;
  std::size_t at = 0;
  while (size - at >= 5) {
    const std::uint32_t length = std::uint32_t{data[at + 1]} << 24 |
                                 std::uint32_t{data[at + 2]} << 16 |
                                 std::uint32_t{data[at + 3]} << 8 | std::uint32_t{data[at + 4]};
    // The connection refuses a length over the cap before it allocates.
    if (length > static_cast<std::uint32_t>(KivoSceneSource::kMaxPayload)) return 0;
    at += 5;
    if (size - at < length) return 0;
    // Only messages (type 1) are read; other frames are skipped.
    if (data[at - 5] == 1) try {
      KivoSceneSource::Dispatch(
          std::string_view(reinterpret_cast<const char*>(data + at), length), listener);
    } catch (const KivoMessageError&) {
    }
    at += length;
  }
  return 0;
}
