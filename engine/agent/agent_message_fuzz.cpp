// libFuzzer target for the agent service's WebSocket messages from the bridge: each text message
// parsed as the service does; what parses is answered, and the answer must be JSON again.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/agent/mcp_wire.h"
#include "engine/base/json/json_error.h"
#include "engine/base/json/json_value.h"
#include "testing/fuzz/fuzz_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora;
  std::optional<agent::McpWireMessage> message;
  try {
    message = agent::McpWire::Parse(fuzz::AsText(data, size));
  } catch (const json::JsonError&) {
    return 0;  // a field of the wrong kind: the host drops such a peer
  }
  if (!message) return 0;
  // The request id goes back verbatim: the answer must stay a JSON document whatever it holds.
  const std::string answer =
      agent::McpWire::BuildInvokeResult(message->RequestId.value_or(""), true, "ok");
  try {
    (void)json::JsonValue::Parse(answer);
  } catch (const json::JsonError&) {
    fuzz::Check(false);
  }
  return 0;
}
