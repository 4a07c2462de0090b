/*
 * Builds the JSON texts the bridge sends to the agent and to the engine, and reads the engine's
 * tool list. Answers to the agent start with a shared envelope that holds the request's id, while
 * messages to the engine are an event name with or without a payload. ParseToolList turns the
 * engine's list into tool definitions, which BuildToolsList writes out for the agent without the
 * engine's ids. No state passes from one call to the next except two constant values made on first
 * use.
 */
#include "bridge/mcp_protocol.h"

#include "engine/base/json/json_writer.h"

namespace lumora::bridge {

namespace {

using json::JsonWriter;

// Leaves the outer object open: the caller adds "result" or "error" and must end with one more
// EndObject than it began. The id is written from the parsed value, so "call-1" goes back as a
// string and 1 as a number.
void BeginEnvelope(JsonWriter& writer, const json::JsonValue& id) {
  writer.BeginObject().Key("jsonrpc").String("2.0").Key("id");
  id.WriteTo(writer);
}

void OptionalBool(JsonWriter& writer, std::string_view name, const std::optional<bool>& value) {
  if (value) writer.Key(name).Bool(*value);
}

// A missing or null member gives an empty string, but any other kind throws, unlike the hints and
// the schema, where a wrong kind counts as absent.
std::string ReadText(const json::JsonValue& item, std::string_view name) {
  const json::JsonValue* member = item.Find(name);
  if (member == nullptr || member->IsNull()) return {};
  return member->AsString(name);
}

}  // namespace

std::string McpProtocol::BuildInitialize(const json::JsonValue& id) {
  JsonWriter writer;
  BeginEnvelope(writer, id);
  writer.Key("result").BeginObject();
  writer.Key("protocolVersion").String(kProtocolVersion);
  writer.Key("capabilities").BeginObject().Key("tools").BeginObject();
  // This promises the agent the message that BuildToolsChangedNotification builds, so the two
  // belong together.
  writer.Key("listChanged").Bool(true).EndObject().EndObject();
  writer.Key("serverInfo").BeginObject().Key("name").String("Lumora");
  writer.Key("version").String("1.0.0").EndObject();
  writer.EndObject().EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildToolsList(const json::JsonValue& id, const ToolList& tools) {
  JsonWriter writer;
  BeginEnvelope(writer, id);
  writer.Key("result").BeginObject().Key("tools").BeginArray();
  for (const auto& tool : tools) {
    writer.BeginObject();
    writer.Key("name").String(tool.name);
    writer.Key("description").String(tool.description);
    // MCP requires an input schema for every tool, so one without its own gets the shared empty
    // object schema.
    writer.Key("inputSchema");
    (tool.input_schema ? *tool.input_schema : *EmptyInputSchema()).WriteTo(writer);
    if (auto annotations = BuildAnnotations(tool)) {
      writer.Key("annotations").BeginObject();
      // The order of the hints is fixed here, whatever order the engine used, and a hint without a
      // value is left out rather than written as null.
      OptionalBool(writer, "readOnlyHint", annotations->read_only_hint);
      OptionalBool(writer, "destructiveHint", annotations->destructive_hint);
      OptionalBool(writer, "idempotentHint", annotations->idempotent_hint);
      OptionalBool(writer, "openWorldHint", annotations->open_world_hint);
      writer.EndObject();
    }
    writer.EndObject();
  }
  writer.EndArray().EndObject().EndObject();
  return writer.Take();
}

std::optional<ToolAnnotations> McpProtocol::BuildAnnotations(const ToolDefinition& tool) {
  // This tests whether a hint is present, not whether it is true: a lone readOnlyHint of false
  // still gives annotations.
  if (!tool.read_only_hint && !tool.destructive_hint && !tool.idempotent_hint &&
      !tool.open_world_hint) {
    return std::nullopt;
  }
  return ToolAnnotations{tool.read_only_hint, tool.destructive_hint, tool.idempotent_hint,
                         tool.open_world_hint};
}

// A failed call is still a JSON-RPC result, marked by isError, so the agent gets the text as the
// tool's output. BuildError is for failures of the request itself.
std::string McpProtocol::BuildToolResult(const json::JsonValue& id, bool success,
                                         std::string_view text) {
  JsonWriter writer;
  BeginEnvelope(writer, id);
  writer.Key("result").BeginObject().Key("content").BeginArray();
  writer.BeginObject().Key("type").String("text").Key("text").String(text).EndObject();
  writer.EndArray().Key("isError").Bool(!success).EndObject().EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildEmptyResult(const json::JsonValue& id) {
  JsonWriter writer;
  BeginEnvelope(writer, id);
  writer.Key("result").BeginObject().EndObject().EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildError(const json::JsonValue& id, std::int32_t code,
                                    std::string_view message) {
  JsonWriter writer;
  BeginEnvelope(writer, id);
  writer.Key("error").BeginObject().Key("code").Integer(code).Key("message").String(message);
  writer.EndObject().EndObject();
  return writer.Take();
}

// A notification has no id, since no answer to it is expected, so the envelope with its id is not
// used.
std::string McpProtocol::BuildToolsChangedNotification() {
  JsonWriter writer;
  writer.BeginObject().Key("jsonrpc").String("2.0");
  writer.Key("method").String("notifications/tools/list_changed").EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildRegister() {
  JsonWriter writer;
  writer.BeginObject().Key("event").String("registerMcpClient").EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildGetTools(std::string_view request_id) {
  JsonWriter writer;
  writer.BeginObject().Key("event").String("getMcpTools");
  writer.Key("payload").BeginObject().Key("requestId").String(request_id).EndObject();
  writer.EndObject();
  return writer.Take();
}

std::string McpProtocol::BuildInvoke(std::string_view request_id, std::string_view tool_id,
                                     const json::JsonValue* arguments) {
  JsonWriter writer;
  writer.BeginObject().Key("event").String("invokeMcpTool");
  writer.Key("payload").BeginObject().Key("requestId").String(request_id);
  writer.Key("toolId").String(tool_id);
  // Without arguments the member is left out altogether, not sent as null.
  if (arguments != nullptr) {
    writer.Key("arguments");
    arguments->WriteTo(writer);
  }
  writer.EndObject().EndObject();
  return writer.Take();
}

// One bad tool fails the whole list: the exception leaves before anything is returned, so a caller
// never sees half a list. Order and duplicates are kept as the engine sent them.
ToolList McpProtocol::ParseToolList(const json::JsonValue& tools) {
  ToolList list;
  for (const auto& item : tools.AsArray("\"tools\"")) {
    // Called only for its check, so that an item such as "n" is refused before its members are
    // looked up.
    item.AsObject("a tool");
    ToolDefinition tool;
    tool.id = ReadText(item, "id");
    tool.name = ReadText(item, "name");
    tool.description = ReadText(item, "description");
    tool.read_only_hint = ReadBoolHint(item, "readOnlyHint");
    tool.destructive_hint = ReadBoolHint(item, "destructiveHint");
    tool.idempotent_hint = ReadBoolHint(item, "idempotentHint");
    tool.open_world_hint = ReadBoolHint(item, "openWorldHint");
    tool.input_schema = ReadSchema(item);
    list.push_back(std::move(tool));
  }
  return list;
}

// A hint is optional advice, so "true" as a string or 1 as a number is ignored and does not fail
// the list.
std::optional<bool> McpProtocol::ReadBoolHint(const json::JsonValue& item, std::string_view name) {
  const json::JsonValue* member = item.Find(name);
  if (member == nullptr || !member->IsBool()) return std::nullopt;
  return member->AsBool();
}

// The tool gets its own copy behind the shared pointer, so the list can outlive the message it was
// read from.
std::shared_ptr<const json::JsonValue> McpProtocol::ReadSchema(const json::JsonValue& item) {
  const json::JsonValue* member = item.Find("inputSchema");
  if (member == nullptr || !member->IsObject()) return nullptr;
  return std::make_shared<const json::JsonValue>(*member);
}

const std::shared_ptr<const json::JsonValue>& McpProtocol::EmptyInputSchema() {
  // Parsed once, on the first call; C++ makes the setup of a local static safe when several
  // threads get here together.
  static const auto schema = std::make_shared<const json::JsonValue>(
      json::JsonValue::Parse(R"({"type":"object","properties":{}})"));
  return schema;
}

// JSON-RPC answers with a null id when the id of a request could not be read. The reference stays
// valid until the program ends.
const json::JsonValue& McpProtocol::NullId() {
  static const json::JsonValue null_id;
  return null_id;
}

}  // namespace lumora::bridge
