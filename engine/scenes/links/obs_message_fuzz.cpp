// libFuzzer target for OBS WebSocket 5 messages as the scene source reads them: a sequence of
// messages (each a length-prefixed piece of the input) through one session, as one connection
// receives them, with a password set when the first byte says so. Replies must be JSON objects.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/scenes/links/obs_scene_source.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::scenes::links;
using lumora::fuzz::Check;

struct CheckingListener final : ISceneSourceListener {
  void Catalogue(const std::vector<ExternalScene>& scenes) override {
    for (const auto& scene : scenes) Check(!scene.Id.empty());
  }
  void Current(const std::string& external_id, bool) override { Check(!external_id.empty()); }
  void Renamed(const std::string&, const std::string&, const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  ObsSession session;
  if (in.Bool()) session.Password = "hunter2";
  CheckingListener listener;
  while (!in.Empty() && !session.ListFailed) {
    const std::string text = in.LongPieceText();
    boost::json::value message;
    try {
      message = lumora::json::Parse(text);
    } catch (const lumora::json::JsonError&) {
      return 0;  // the connection ends on a message that is not JSON
    }
    try {
      if (const auto reply = ObsSceneSource::Handle(message, session, listener)) {
        Check(lumora::json::Parse(*reply).is_object());
      }
    } catch (const ObsMessageError&) {
      return 0;
    }
  }
  return 0;
}
