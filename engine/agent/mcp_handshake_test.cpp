// The hand-read handshake: which lines count, what makes an RFC 6455 upgrade, and the answer to
// every other request.
#include "engine/agent/mcp_handshake.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora::agent {
namespace {

// The headers an upgrade needs besides its key. Each line brings its own CRLF, so rows append
// further lines directly. A row that needs another Host puts it in front of this block: the first
// occurrence counts, so the loopback Host here is then ignored.
constexpr std::string_view kHeaders =
    "Host: 127.0.0.1:28120\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
    "Sec-WebSocket-Version: 13\r\n";
constexpr std::string_view kKeyLine = "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";

// The final CRLF is the blank line that ends the header block, but only when `headers` is empty or
// ends in CRLF itself; otherwise it would merely end the last header and Parse would report the
// request as incomplete.
std::string Request(std::string_view first_line, std::string_view headers) {
  return std::string(first_line) + "\r\n" + std::string(headers) + "\r\n";
}

// Parse judges nothing: an empty key and the origin "null" come back as they were sent, and
// refusing them is left to Check. A name counts only as a whole, so a line that starts with a
// colon has an empty name and "X-Sec-WebSocket-Key" is another header.
TEST(McpHandshakeTest, HeaderLines) {
  struct Row {
    std::string request;
    // None means the header is absent, "" that it came without a value. Check depends on the
    // difference for Origin: an absent one may pass, an empty one is refused.
    std::optional<std::string> key;
    std::optional<std::string> origin;
    std::optional<std::string> host;
    // False does not mean that nothing was parsed: the row that breaks off after
    // "Sec-WebSocket-Key: k" still yields "k", although that line has no CRLF.
    bool complete;
  };
  const std::vector<Row> rows = {
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key: abc\r\n\r\n", "abc", {}, {}, true},
      {"GET / HTTP/1.1\r\n  SEC-WEBSOCKET-KEY \t:  abc  \r\n\r\n", "abc", {}, {}, true},
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key:\r\n\r\n", "", {}, {}, true},
      {"GET / HTTP/1.1\r\nSec-WebSocket-Key: first\r\nSec-WebSocket-Key: second\r\n\r\n",
       "first",
       {},
       {},
       true},
      {"GET / HTTP/1.1\r\n:Sec-WebSocket-Key: hidden\r\nX-Sec-WebSocket-Key: no\r\n\r\n",
       {},
       {},
       {},
       true},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:28120\r\nOrigin: null\r\nSec-WebSocket-Key: k", "k",
       "null", "127.0.0.1:28120", false},
      // The request line is no header, and nothing after the blank line is read.
      {"GET http://Host:1/ HTTP/1.1\r\n\r\nHost: late\r\n\r\n", {}, {}, {}, true},
      {"", {}, {}, {}, false},
  };
  for (const Row& row : rows) {
    const auto parsed = McpHandshake::Parse(row.request);
    EXPECT_EQ(parsed.Key, row.key) << row.request;
    EXPECT_EQ(parsed.Origin, row.origin) << row.request;
    EXPECT_EQ(parsed.Host, row.host) << row.request;
    EXPECT_EQ(parsed.Complete, row.complete) << row.request;
  }
  // One CRLF ends the request line only; the blank line takes a second one.
  EXPECT_FALSE(McpHandshake::IsComplete("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(McpHandshake::IsComplete("GET / HTTP/1.1\r\n\r\nextra"));
}

// RFC 6455 makes the accept value from the key's text as sent, not from its decoded bytes: a fixed
// GUID is appended, and the SHA-1 digest of 20 bytes becomes 28 characters of base64.
TEST(McpHandshakeTest, AcceptValues) {
  EXPECT_EQ(McpHandshake::AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  EXPECT_EQ(McpHandshake::AcceptValue(""), "Kfh9QIsMVZcl6xEPYxPHzW8SZ8w=");
}

// Base64 writes 3 bytes as 4 characters. 16 bytes are 5 groups and 1 byte left over: 20
// characters, 2 more and "==", 24 in all. Length alone is not enough, so some bad rows have 24
// characters too.
TEST(McpHandshakeTest, KeysOfSixteenBytes) {
  struct Row {
    std::string key;
    bool valid;
  };
  const std::vector<Row> rows = {
      {"dGhlIHNhbXBsZSBub25jZQ==", true},   {"AAAAAAAAAAAAAAAAAAAAAA==", true},
      {"+/+/+/+/+/+/+/+/+/+/+/==", true},   {"", false},
      {"dGhlIHNhbXBsZSBub25jZQ=", false},    // 23 characters
      {"dGhlIHNhbXBsZSBub25jZQ===", false},  // 25
      {"dGhlIHNhbXBsZSBub25jZQAA", false},   // 18 bytes
      {"dGhlIHNhbXBsZSBub25jZ===", false},   // padding too early
      {"dGhlIHNhbXBsZSBub25j*Q==", false},  {"dGhlIHNhbXBsZSBub25j ZQ==", false},
  };
  for (const Row& row : rows) EXPECT_EQ(McpHandshake::IsValidKey(row.key), row.valid) << row.key;
}

// Every request that opens no session, with the answer it gets. Checked in this order: the
// request line, the method, the HTTP version, the end of the headers, who is asking, the upgrade.
TEST(McpHandshakeTest, WhatIsRefusedAndHow) {
  // Good in every part, so a row that changes one thing is refused for that thing.
  const std::string headers = std::string(kHeaders) + std::string(kKeyLine);
  struct Row {
    std::string name;
    std::string request;
    std::optional<std::string_view> response;  // none: upgraded
  };
  // Near cases differ: no Host is 400, a Host that is not loopback 403; no version is 400, version
  // 8 is 426. The method compares with letter case, unlike header names. The row without an end
  // skips Request, which would add the blank line.
  const std::vector<Row> rows = {
      {"an upgrade", Request("GET / HTTP/1.1", headers), std::nullopt},
      {"lists and letter case",
       Request("GET /mcp HTTP/1.1",
               "host: localhost\r\nupgrade: WebSocket\r\nconnection: keep-alive, upgrade\r\n"
               "sec-websocket-version: 13\r\n" +
                   std::string(kKeyLine)),
       std::nullopt},
      {"a later HTTP", Request("GET / HTTP/1.2", headers), std::nullopt},
      {"IPv6 loopback",
       Request("GET / HTTP/1.1",
               "Host: [::1]:28125\r\nUpgrade: websocket\r\nConnection: "
               "Upgrade\r\nSec-WebSocket-Version: 13\r\n" +
                   std::string(kKeyLine)),
       std::nullopt},
      {"no request line", Request("Sec-WebSocket-Key: x", headers), McpHandshake::kBadRequest},
      {"a POST with a key", Request("POST / HTTP/1.1", headers), McpHandshake::kMethodNotAllowed},
      {"a lower-case get", Request("get / HTTP/1.1", headers), McpHandshake::kMethodNotAllowed},
      {"a HEAD", Request("HEAD / HTTP/1.1", headers), McpHandshake::kMethodNotAllowed},
      {"HTTP/1.0", Request("GET / HTTP/1.0", headers), McpHandshake::kBadRequest},
      {"headers without their end", "GET / HTTP/1.1\r\n" + headers, McpHandshake::kHeadersTooLarge},
      {"a page's origin", Request("GET / HTTP/1.1", headers + "Origin: http://localhost\r\n"),
       McpHandshake::kForbidden},
      {"an empty origin", Request("GET / HTTP/1.1", headers + "Origin:\r\n"),
       McpHandshake::kForbidden},
      {"no host",
       Request("GET / HTTP/1.1",
               "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kBadRequest},
      {"a name of the page's own",
       Request("GET / HTTP/1.1", "Host: rebound.example:28120\r\n" + headers),
       McpHandshake::kForbidden},
      {"a loopback name with a bad port",
       Request("GET / HTTP/1.1", "Host: 127.0.0.1:80x\r\n" + headers), McpHandshake::kForbidden},
      {"no upgrade header",
       Request("GET / HTTP/1.1",
               "Host: 127.0.0.1\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 13\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kBadRequest},
      {"another protocol",
       Request("GET / HTTP/1.1",
               "Host: 127.0.0.1\r\nUpgrade: h2c\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 13\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kBadRequest},
      {"connection without upgrade",
       Request("GET / HTTP/1.1",
               "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
               "keep-alive\r\nSec-WebSocket-Version: 13\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kBadRequest},
      {"no key", Request("GET / HTTP/1.1", std::string(kHeaders)), McpHandshake::kBadRequest},
      {"an empty key", Request("GET / HTTP/1.1", std::string(kHeaders) + "Sec-WebSocket-Key:\r\n"),
       McpHandshake::kBadRequest},
      {"a key of 30 bytes",
       Request("GET / HTTP/1.1",
               std::string(kHeaders) + "Sec-WebSocket-Key: " + std::string(40, 'k') + "\r\n"),
       McpHandshake::kBadRequest},
      {"no version",
       Request("GET / HTTP/1.1",
               "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kBadRequest},
      {"version 8",
       Request("GET / HTTP/1.1",
               "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
               "Sec-WebSocket-Version: 8\r\n" +
                   std::string(kKeyLine)),
       McpHandshake::kUpgradeRequired},
  };
  for (const Row& row : rows) {
    const auto refusal = McpHandshake::Check(McpHandshake::Parse(row.request));
    // Stops the test on a mismatch, because a refusal where none is expected would dereference an
    // empty `response` below.
    ASSERT_EQ(refusal.has_value(), row.response.has_value()) << row.name;
    if (refusal) {
      // Several checks share kBadRequest, so this does not tell which of them refused.
      EXPECT_EQ(refusal->Response, *row.response) << row.name;
      EXPECT_FALSE(refusal->Reason.empty()) << row.name;
    }
  }
}

}  // namespace
}  // namespace lumora::agent
