// The hand-read handshake: which header lines count, who is refused, and the owner lookup in the
// kernel's socket table.
#include "engine/agent/mcp_handshake.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <vector>

namespace lumora::agent {
namespace {

TEST(McpHandshakeTest, HeaderLines) {
  struct Row {
    std::string request;
    std::optional<std::string> key;
    std::optional<std::string> origin;
    std::optional<std::string> host;
  };
  const std::vector<Row> rows = {
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\n\r\n", "abc", {}, {}},
      {"GET / HTTP/1.1\r\n  SEC-WEBSOCKET-KEY \t:  abc  \r\n\r\n", "abc", {}, {}},
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key:\r\n\r\n", "", {}, {}},
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key: first\r\nSec-WebSocket-Key: second\r\n\r\n",
       "first",
       {},
       {}},
      {"GET / HTTP/1.1\r\n:Sec-WebSocket-Key: hidden\r\nX-Sec-WebSocket-Key: no\r\n\r\n",
       {},
       {},
       {}},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:28120\r\nOrigin: null\r\nSec-WebSocket-Key: k", "k",
       "null", "127.0.0.1:28120"},
      {"", {}, {}, {}},
  };
  for (const Row& row : rows) {
    const auto parsed = McpHandshake::Parse(row.request);
    EXPECT_EQ(parsed.Key, row.key) << row.request;
    EXPECT_EQ(parsed.Origin, row.origin) << row.request;
    EXPECT_EQ(parsed.Host, row.host) << row.request;
  }
  EXPECT_FALSE(McpHandshake::IsComplete("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(McpHandshake::IsComplete("GET / HTTP/1.1\r\n\r\nextra"));
}

TEST(McpHandshakeTest, AcceptValues) {
  EXPECT_EQ(McpHandshake::AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(McpHandshake::AcceptValue(""), "Kfh9QIsMVZcl6xEPYxPHzW8SZ8w=");
}

TEST(McpHandshakeTest, WhoIsRefused) {
  struct Row {
    std::optional<std::string> origin;
    std::optional<std::string> host;
    bool refused;
  };
  const std::vector<Row> rows = {
      {{}, {}, false},
      {{}, "127.0.0.1", false},
      {{}, "127.0.0.1:28120", false},
      {{}, "LocalHost:1", false},
      {{}, "[::1]:28125", false},
      {{}, "127.0.0.1:", true},
      {{}, "127.0.0.1:80x", true},
      {{}, "127.0.0.2", true},
      {{}, "localhost.example", true},
      {{}, "", true},
      {"http://localhost", "127.0.0.1", true},
      {"null", {}, true},
      {"", {}, true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(McpHandshake::Refusal({"k", row.origin, row.host}).has_value(), row.refused)
        << row.origin.value_or("<none>") << " " << row.host.value_or("<none>");
  }
}

TEST(McpHandshakeTest, SocketOwnersByPortPair) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
      "timeout inode\n"
      "   0: 0100007F:6DD8 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        "
      "0 1 1 0000000000000000 100 0 0 10 0\n"
      "   1: 0100007F:9C40 0100007F:6DD8 01 00000000:00000000 00:00000000 00000000  1000        "
      "0 2 1 0000000000000000 20 4 30 10 -1\n"
      "   2: 0100007F:6DD8 0100007F:9C40 01 00000000:00000000 00:00000000 00000000     0        "
      "0 3 1 0000000000000000 20 4 30 10 -1\n"
      "   3: 0100007F:9C41 0100007F:6DD8 01 00000000:00000000 00:00000000 00000000  abc\n";
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  struct Row {
    std::uint16_t local_port;
    std::uint16_t remote_port;
    std::optional<uid_t> owner;
  };
  const std::vector<Row> rows = {
      {0x9C40, 0x6DD8, 1000},          // the client's end
      {0x6DD8, 0x9C40, 0},             // the server's end
      {0x9C42, 0x6DD8, std::nullopt},  // gone
      {0x9C41, 0x6DD8, std::nullopt},  // unreadable uid
  };
  for (const Row& row : rows) {
    EXPECT_EQ(McpHandshake::SocketOwner(table, loopback, row.local_port, loopback, row.remote_port),
              row.owner)
        << row.local_port;
  }
  EXPECT_EQ(McpHandshake::SocketOwner(table, htonl(0x7F000002), 0x9C40, loopback, 0x6DD8),
            std::nullopt);
}

}  // namespace
}  // namespace lumora::agent
