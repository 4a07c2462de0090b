/*
 * Pins the exact text of the messages the bridge writes and the way it reads the engine's tool
 * list. Most checks compare whole strings, so a change in member order, spacing or number format
 * fails them. The tool list is tested as a round trip: JSON as the engine sends it is parsed,
 * written out again and compared with what the agent should get.
 */
#include "bridge/mcp_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/base/json/json_error.h"

namespace lumora::bridge {
namespace {

// Runs both halves, the parsing and the writing, under the fixed id 1. A list of the wrong shape
// throws out of here as JsonError.
std::string ListOf(const std::string& tools_json) {
  return McpProtocol::BuildToolsList(
      json::JsonValue::Parse("1"), McpProtocol::ParseToolList(json::JsonValue::Parse(tools_json)));
}

TEST(McpProtocol, EngineRequestsCarryOnlyTheirMembers) {
  EXPECT_EQ(McpProtocol::BuildRegister(), R"({"event":"registerMcpClient"})");
  EXPECT_EQ(McpProtocol::BuildGetTools("r-1"),
            R"({"event":"getMcpTools","payload":{"requestId":"r-1"}})");
  EXPECT_EQ(McpProtocol::BuildInvoke("r-2", "scenes_toggle", nullptr),
            R"({"event":"invokeMcpTool","payload":{"requestId":"r-2","toolId":"scenes_toggle"}})");
  const json::JsonValue arguments =
      json::JsonValue::Parse(R"({"id":"k<1","level":1.50,"on":true})");
  EXPECT_EQ(McpProtocol::BuildInvoke("r-3", "lights_set", &arguments),
            R"({"event":"invokeMcpTool","payload":{"requestId":"r-3","toolId":"lights_set",)"
            R"("arguments":{"id":"k\u003C1","level":1.50,"on":true}}})");
}

TEST(McpProtocol, ToolResultWritesIsErrorEitherWay) {
  // A string id, where the list tests use a number: it has to come back with its quotes.
  const json::JsonValue id = json::JsonValue::Parse(R"("call-1")");
  EXPECT_EQ(
      McpProtocol::BuildToolResult(id, true, "done"),
      R"({"jsonrpc":"2.0","id":"call-1","result":{"content":[{"type":"text","text":"done"}],"isError":false}})");
  // An empty text still gives a content item, so a failure without a message has the same shape as
  // any other result.
  EXPECT_EQ(
      McpProtocol::BuildToolResult(id, false, ""),
      R"({"jsonrpc":"2.0","id":"call-1","result":{"content":[{"type":"text","text":""}],"isError":true}})");
  EXPECT_EQ(McpProtocol::BuildToolsChangedNotification(),
            R"({"jsonrpc":"2.0","method":"notifications/tools/list_changed"})");
}

struct ListCase {
  const char* name;
  const char* tools;
  const char* listed;  // the "tools" array the agent gets
};

// GoogleTest finds this by overload and prints the case's name when a test fails, instead of the
// raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ToolListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(ToolListTest, ListsWhatTheEngineSent) {
  const ListCase& c = GetParam();
  // Only the array differs between cases; the closing braces end "result" and the envelope.
  EXPECT_EQ(ListOf(c.tools),
            std::string(R"({"jsonrpc":"2.0","id":1,"result":{"tools":)") + c.listed + "}}");
}

// The cases cover what may be absent or of the wrong kind without failing the list. A hint of the
// wrong kind vanishes, and with no hint left "annotations" vanishes too; a schema that is not an
// object, even the string "{}", becomes the empty schema; a null text becomes "". A proper schema
// keeps its member order, with "z" before "a", and its 1.50.
INSTANTIATE_TEST_SUITE_P(
    Engine, ToolListTest,
    ::testing::Values(
        ListCase{"Empty", "[]", "[]"},
        ListCase{
            "NoHintsNoAnnotations", R"([{"id":"a","name":"n","description":"d"}])",
            R"([{"name":"n","description":"d","inputSchema":{"type":"object","properties":{}}}])"},
        ListCase{
            "OneFalseHintAlone",
            R"([{"id":"a","name":"n","description":"d","readOnlyHint":false}])",
            R"([{"name":"n","description":"d","inputSchema":{"type":"object","properties":{}},"annotations":{"readOnlyHint":false}}])"},
        ListCase{
            "AllHintsInOrder",
            R"([{"openWorldHint":true,"idempotentHint":false,"destructiveHint":true,"readOnlyHint":true,"name":"n"}])",
            R"([{"name":"n","description":"","inputSchema":{"type":"object","properties":{}},"annotations":{"readOnlyHint":true,"destructiveHint":true,"idempotentHint":false,"openWorldHint":true}}])"},
        ListCase{
            "HintsOfOtherKindsAreAbsent",
            R"([{"name":"n","readOnlyHint":"true","destructiveHint":1,"idempotentHint":null}])",
            R"([{"name":"n","description":"","inputSchema":{"type":"object","properties":{}}}])"},
        ListCase{
            "SchemaKeptAsSent",
            R"([{"name":"n","inputSchema":{"type":"object","properties":{"z":{"maximum":1.50},"a":{}}}}])",
            R"([{"name":"n","description":"","inputSchema":{"type":"object","properties":{"z":{"maximum":1.50},"a":{}}}}])"},
        ListCase{
            "SchemaNotAnObjectIsTheEmptyOne",
            R"([{"name":"a","inputSchema":null},{"name":"b","inputSchema":[]},{"name":"c","inputSchema":"{}"}])",
            R"([{"name":"a","description":"","inputSchema":{"type":"object","properties":{}}},)"
            R"({"name":"b","description":"","inputSchema":{"type":"object","properties":{}}},)"
            R"({"name":"c","description":"","inputSchema":{"type":"object","properties":{}}}])"},
        ListCase{
            "NullTextsAreEmpty", R"([{"id":null,"name":null,"description":null}])",
            R"([{"name":"","description":"","inputSchema":{"type":"object","properties":{}}}])"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(McpProtocol, ToolListOfTheWrongShapeFailsWhole) {
  // In turn: an object in place of the array, an item that is not an object, a bad name after a
  // good tool, a Boolean id and an array as description. The third shows that the good tool before
  // the bad one does not save the list.
  for (const char* tools : {R"({"name":"n"})", R"(["n"])", R"([{"name":"ok"},{"name":5}])",
                            R"([{"id":true}])", R"([{"description":[]}])"}) {
    EXPECT_THROW(McpProtocol::ParseToolList(json::JsonValue::Parse(tools)), json::JsonError)
        << tools;
  }
}

TEST(McpProtocol, EngineToolIdIsKeptForForwarding) {
  const ToolList list =
      McpProtocol::ParseToolList(json::JsonValue::Parse(R"([{"id":"engine.x","name":"x"}])"));
  // ASSERT ends the test here if the list is empty, so list[0] below is not read out of range.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "engine.x");
  // The agent knows a tool by its name only; the engine's id must not appear anywhere in the
  // answer.
  EXPECT_EQ(ListOf(R"([{"id":"engine.x","name":"x"}])").find("engine.x"), std::string::npos);
}

}  // namespace
}  // namespace lumora::bridge
