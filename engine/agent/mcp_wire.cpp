/*
 * Converts between JSON text and the messages exchanged about tools. Incoming text becomes a
 * message struct or nullopt, while outgoing messages are built as an object with an "event" name
 * and a "payload". Each builder uses its own local writer, so no state is shared between calls.
 * Fragments that arrive already serialized go through WriteRaw, which parses them before they are
 * embedded.
 */
#include "engine/agent/mcp_wire.h"

#include "engine/base/json/json_error.h"

namespace lumora::agent {
namespace {

std::optional<std::string> TextOrNull(const json::JsonValue& object, std::string_view name) {
  // An absent key and an explicit JSON null both give nullopt, so callers cannot tell them apart.
  const json::JsonValue* value = object.Find(name);
  if (value == nullptr || value->IsNull()) return std::nullopt;
  return value->AsString(name);
}

// A raw value goes out only when it parses as one JSON value.
void WriteRaw(json::JsonWriter& w, std::string_view text) {
  (void)json::JsonValue::Parse(text);
  // Bad text makes the parse throw, so this line is skipped and the exception leaves the calling
  // builder before it returns a string.
  w.Raw(text);
}

}  // namespace

std::optional<McpWireMessage> McpWire::Parse(std::string_view text) {
  json::JsonValue root;
  try {
    root = json::JsonValue::Parse(text);
  } catch (const json::JsonParseError&) {
    return std::nullopt;
  }
  if (!root.IsObject() || root.Find("event") == nullptr) return std::nullopt;
  auto event = TextOrNull(root, "event");
  if (!event || event->empty()) return std::nullopt;
  McpWireMessage message{std::move(*event), std::nullopt, std::nullopt, std::nullopt};
  // The payload is optional: {"event":"x"} or a non-object payload still yields a message, with
  // the other three fields unset.
  if (const auto* payload = root.Find("payload"); payload != nullptr && payload->IsObject()) {
    message.RequestId = TextOrNull(*payload, "requestId");
    message.ToolId = TextOrNull(*payload, "toolId");
    if (const auto* args = payload->Find("arguments"); args != nullptr && args->IsObject()) {
      message.Arguments = *args;
    }
  }
  return message;
}

// Adds a key to the object the caller has open, so it must run between BeginObject and EndObject.
// An empty vector gives an empty array.
void McpWire::WriteTools(json::JsonWriter& w, const std::vector<McpToolDefinition>& tools) {
  w.Key("tools").BeginArray();
  for (const auto& tool : tools) {
    w.BeginObject();
    w.Key("id").String(tool.Id);
    w.Key("name").String(tool.Name);
    w.Key("description").String(tool.Description);
    // An unset hint is left out rather than written as false, which keeps "not stated" distinct
    // from "no".
    if (tool.ReadOnlyHint) w.Key("readOnlyHint").Bool(*tool.ReadOnlyHint);
    if (tool.DestructiveHint) w.Key("destructiveHint").Bool(*tool.DestructiveHint);
    if (tool.IdempotentHint) w.Key("idempotentHint").Bool(*tool.IdempotentHint);
    if (tool.OpenWorldHint) w.Key("openWorldHint").Bool(*tool.OpenWorldHint);
    w.Key("inputSchema");
    WriteRaw(w, tool.InputSchemaJson);
    w.EndObject();
  }
  w.EndArray();
}

std::string McpWire::BuildToolList(std::string_view request_id,
                                   const std::vector<McpToolDefinition>& tools) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("event").String("mcpToolList");
  w.Key("payload").BeginObject();
  w.Key("requestId").String(request_id);
  WriteTools(w, tools);
  w.EndObject();
  w.EndObject();
  return w.Take();
}

// For id "7", true and "ok" the payload holds requestId "7", success true and message "ok".
std::string McpWire::BuildInvokeResult(std::string_view request_id, bool success,
                                       std::string_view message) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("event").String("mcpInvokeResult");
  w.Key("payload").BeginObject();
  w.Key("requestId").String(request_id);
  w.Key("success").Bool(success);
  w.Key("message").String(message);
  w.EndObject();
  w.EndObject();
  return w.Take();
}

std::string McpWire::BuildLightsChanged(std::string_view lights_json) {
  json::JsonWriter w;
  w.BeginObject();
  w.Key("event").String("lightsChanged");
  // The caller's JSON becomes the whole payload, with no requestId added.
  w.Key("payload");
  WriteRaw(w, lights_json);
  w.EndObject();
  return w.Take();
}

}  // namespace lumora::agent
