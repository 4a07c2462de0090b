// Canned agent sessions piped through the real lumora-mcp program: standard output must match the
// expected lines byte for byte, and standard error must hold exactly the expected log lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/mcp/child_process.h"
#include "testing/mcp/refused_port.h"

namespace lumora::bridge {
namespace {

using ::testing::StartsWith;
using namespace std::chrono_literals;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

struct GoldenCase {
  const char* name;
  std::vector<std::string> log_prefixes;  // one per expected standard-error line, in order
};

void PrintTo(const GoldenCase& c, std::ostream* os) { *os << c.name; }

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, OutputMatchesByteForByte) {
  const GoldenCase& c = GetParam();
  const std::string base = std::string(LUMORA_BRIDGE_TESTDATA) + "/" + c.name;
  const testing::RefusedPort no_engine;
  testing::ChildProcess bridge(LUMORA_MCP_PATH,
                               {"LUMORA_MCP_TEST_PORTS=" + std::to_string(no_engine.Port()) + "-" +
                                    std::to_string(no_engine.Port()),
                                "LUMORA_MCP_APP_PATH=/nonexistent/lumora"});
  bridge.Write(ReadFile(base + ".in"));
  bridge.CloseInput();

  const std::string output = bridge.ReadOutputToEnd(20s);
  const std::string log = bridge.ReadErrorToEnd(20s);
  EXPECT_EQ(bridge.Wait(20s), 0);
  EXPECT_EQ(output, ReadFile(base + ".out"));
  const auto log_lines = Lines(log);
  ASSERT_EQ(log_lines.size(), c.log_prefixes.size()) << log;
  for (std::size_t i = 0; i < log_lines.size(); ++i) {
    EXPECT_THAT(log_lines[i], StartsWith(c.log_prefixes[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, GoldenTest,
    ::testing::Values(
        // initialize with any version, the initialized notification, ping with ids of every
        // kind written back as received, blank lines, CR, CRLF, a byte-order mark, no final LF.
        GoldenCase{"handshake", {}},
        // The nine built-in tools before any engine has answered.
        GoldenCase{"tools_list", {}},
        // Each error code, notifications that get nothing, and requests that must be answered
        // even though their method or params cannot be read.
        GoldenCase{"errors", {"Unparseable message from agent: "}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora::bridge
