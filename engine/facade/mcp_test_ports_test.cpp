/*
 * Runs a table of variable texts through the parser, each served by a fake environment reader.
 */
#include "engine/facade/mcp_test_ports.h"

#include <gtest/gtest.h>

#include <string>

namespace lumora::facade {
namespace {

TEST(McpTestPortsTest, ReadsARangeOrAnyFreePortAndIgnoresEverythingElse) {
  using Ports = std::optional<std::pair<std::uint16_t, int>>;
  struct Case {
    std::optional<std::string> text;
    Ports ports;
  };
  // 65536 is one past the last port, "28200" has no dash, and "-28200" has no number before its
  // dash.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"28200-28204", std::pair<std::uint16_t, int>{28200, 5}},
      {"28200-28200", std::pair<std::uint16_t, int>{28200, 1}},
      {"0-0", std::pair<std::uint16_t, int>{0, 1}},
      {"0-5", std::nullopt},
      {"28204-28200", std::nullopt},
      {"28200-65536", std::nullopt},
      {"28200", std::nullopt},
      {"-28200", std::nullopt},
      {"a-b", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    // Answers for the one expected name only, so a parser asking for another name would fail the
    // range cases.
    const auto env = [&c](std::string_view name) -> std::optional<std::string> {
      return name == kMcpTestPortsVariable ? c.text : std::nullopt;
    };
    EXPECT_EQ(McpTestPorts(env), c.ports) << c.text.value_or("(unset)");
  }
}

}  // namespace
}  // namespace lumora::facade
