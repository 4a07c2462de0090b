// The messages of the agent socket: one JSON envelope {"event", "payload"} per WebSocket message.
// Stateless; any thread may call it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/agent/light_tools.h"
#include "engine/base/json/json_value.h"
#include "engine/base/json/json_writer.h"

namespace lumora::agent {

struct McpWireMessage {
  std::string Event;
  std::optional<std::string> RequestId;
  std::optional<std::string> ToolId;
  std::optional<json::JsonValue> Arguments;  // an object, or none

  friend bool operator==(const McpWireMessage&, const McpWireMessage&) = default;
};

class McpWire {
 public:
  // None for text that is not a usable envelope. "event", "requestId" or "toolId" of a kind other
  // than text or null throws a json::JsonError: such a peer is not one of ours.
  static std::optional<McpWireMessage> Parse(std::string_view text);

  static std::string BuildToolList(std::string_view request_id,
                                   const std::vector<McpToolDefinition>& tools);
  static std::string BuildInvokeResult(std::string_view request_id, bool success,
                                       std::string_view message);
  // The lights list is checked to be one JSON value, then sent byte for byte.
  static std::string BuildLightsChanged(std::string_view lights_json);
  static void WriteTools(json::JsonWriter& w, const std::vector<McpToolDefinition>& tools);
};

}  // namespace lumora::agent
