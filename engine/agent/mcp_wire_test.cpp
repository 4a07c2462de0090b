// The agent socket's envelopes: what parses to what, and the exact text of each outbound message.
#include "engine/agent/mcp_wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/json_error.h"

namespace lumora::agent {
namespace {

std::string Describe(const std::optional<McpWireMessage>& m) {
  if (!m) return "nothing";
  return m->Event + "|" + m->RequestId.value_or("-") + "|" + m->ToolId.value_or("-") + "|" +
         (m->Arguments ? m->Arguments->ToJson() : "-");
}

TEST(McpWireTest, ParseTable) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"event":"getMcpTools"})", "getMcpTools|-|-|-"},
      {R"({"event":"getMcpTools","payload":{"requestId":"r1"}})", "getMcpTools|r1|-|-"},
      {R"({"event":"invokeMcpTool","payload":{"requestId":"r","toolId":"lights_set",)"
       R"("arguments":{"id":"a"}}})",
       R"(invokeMcpTool|r|lights_set|{"id":"a"})"},
      {R"({"event":"invokeMcpTool","payload":{"arguments":[1]}})", "invokeMcpTool|-|-|-"},
      {R"({"event":"invokeMcpTool","payload":{"arguments":"x"}})", "invokeMcpTool|-|-|-"},
      {R"({"event":"invokeMcpTool","payload":{"arguments":null,"requestId":null}})",
       "invokeMcpTool|-|-|-"},
      {R"({"event":"x","payload":[{"requestId":"r"}]})", "x|-|-|-"},
      {R"({"Event":"x"})", "nothing"},
      {R"({"event":"somethingNew","extra":1})", "somethingNew|-|-|-"},
      {R"({"event":""})", "nothing"},
      {R"({"event":null})", "nothing"},
      {R"(["event"])", "nothing"},
      {R"("getMcpTools")", "nothing"},
      {R"({"event":"a",})", "nothing"},
      {R"({"event":"a"} // c)", "nothing"},
      {R"({"event":"a"} {})", "nothing"},
      {"", "nothing"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(Describe(McpWire::Parse(text)), expected) << text;
}

TEST(McpWireTest, WrongTypedMembersAreNotTolerated) {
  for (const std::string text : {R"({"event":1})", R"({"event":"a","payload":{"requestId":2}})",
                                 R"({"event":"a","payload":{"toolId":{}}})"}) {
    EXPECT_THROW(McpWire::Parse(text), json::JsonError) << text;
  }
}

TEST(McpWireTest, OutboundTexts) {
  EXPECT_EQ(McpWire::BuildInvokeResult("r1", false, "Nope \u2014 'x'"),
            R"({"event":"mcpInvokeResult","payload":{"requestId":"r1","success":false,)"
            R"("message":"Nope \u2014 \u0027x\u0027"}})");
  EXPECT_EQ(McpWire::BuildToolList("r", {}),
            R"({"event":"mcpToolList","payload":{"requestId":"r","tools":[]}})");
  McpToolDefinition tool{
      "t",          "t",   "d",          true,
      std::nullopt, false, std::nullopt, "{\"type\":\"object\",\n\"properties\":{}}",
      true};
  EXPECT_EQ(McpWire::BuildToolList("r", {tool}),
            "{\"event\":\"mcpToolList\",\"payload\":{\"requestId\":\"r\",\"tools\":[{\"id\":\"t\","
            "\"name\":\"t\",\"description\":\"d\",\"readOnlyHint\":true,\"idempotentHint\":false,"
            "\"inputSchema\":{\"type\":\"object\",\n\"properties\":{}}}]}}");
  EXPECT_EQ(McpWire::BuildLightsChanged("{\"lights\":\n[]}"),
            "{\"event\":\"lightsChanged\",\"payload\":{\"lights\":\n[]}}");
  EXPECT_THROW(McpWire::BuildLightsChanged("{\"lights\":"), json::JsonError);
}

TEST(McpWireTest, TheEnginesTableCarriesAllFourHints) {
  const auto parsed = json::JsonValue::Parse(McpWire::BuildToolList("r", LightTools::All()));
  const auto& tools = parsed.Find("payload")->Find("tools")->AsArray();
  ASSERT_EQ(tools.size(), 9u);
  for (const auto& tool : tools) {
    for (const char* hint :
         {"readOnlyHint", "destructiveHint", "idempotentHint", "openWorldHint"}) {
      EXPECT_NE(tool.Find(hint), nullptr) << hint;
    }
    EXPECT_EQ(tool.Find("longRunning"), nullptr);
  }
}

}  // namespace
}  // namespace lumora::agent
