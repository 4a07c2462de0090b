// Every message the bridge writes, to the agent (JSON-RPC 2.0) and to the engine (an event and a
// payload), and the reading of the engine's tool list. The builders are stateless and return one
// compact JSON text without a line break.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/tool_definition.h"
#include "engine/base/json/json_value.h"

namespace lumora::bridge {

struct ToolAnnotations {
  std::optional<bool> read_only_hint;
  std::optional<bool> destructive_hint;
  std::optional<bool> idempotent_hint;
  std::optional<bool> open_world_hint;
};

class McpProtocol {
 public:
  static constexpr std::int32_t kParseError = -32700;
  static constexpr std::int32_t kInvalidRequest = -32600;
  static constexpr std::int32_t kMethodNotFound = -32601;

  static constexpr std::string_view kProtocolVersion = "2024-11-05";

  static std::string BuildInitialize(const json::JsonValue& id);
  static std::string BuildToolsList(const json::JsonValue& id, const ToolList& tools);
  // None when the tool has no hint at all.
  static std::optional<ToolAnnotations> BuildAnnotations(const ToolDefinition& tool);
  static std::string BuildToolResult(const json::JsonValue& id, bool success,
                                     std::string_view text);
  static std::string BuildEmptyResult(const json::JsonValue& id);
  static std::string BuildError(const json::JsonValue& id, std::int32_t code,
                                std::string_view message);
  static std::string BuildToolsChangedNotification();

  static std::string BuildRegister();
  static std::string BuildGetTools(std::string_view request_id);
  // `arguments` is passed on only when it is there (callers pass objects only).
  static std::string BuildInvoke(std::string_view request_id, std::string_view tool_id,
                                 const json::JsonValue* arguments);

  // The engine's "tools" member as a new list; throws json::JsonError when it is not an array of
  // objects or an "id", "name" or "description" is neither a string nor null.
  static ToolList ParseToolList(const json::JsonValue& tools);
  // The member's Boolean; any other kind, or none, gives no value.
  static std::optional<bool> ReadBoolHint(const json::JsonValue& item, std::string_view name);
  // "inputSchema" when it is an object; otherwise none.
  static std::shared_ptr<const json::JsonValue> ReadSchema(const json::JsonValue& item);

  // {"type":"object","properties":{}}, shared by every tool without a schema.
  static const std::shared_ptr<const json::JsonValue>& EmptyInputSchema();
  static const json::JsonValue& NullId();
};

}  // namespace lumora::bridge
