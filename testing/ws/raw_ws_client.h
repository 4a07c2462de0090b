// A blocking WebSocket client for tests of a server on 127.0.0.1: the handshake is written as the
// test chooses (any headers, any key, or none at all), frames are built by hand (split, binary,
// oversize, close with a code) and every read gives up after the time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::testing {

class RawWsClient {
 public:
  static constexpr std::string_view kSampleKey = "dGhlIHNhbXBsZSBub25jZQ==";

  struct Frame {
    std::uint8_t opcode = 0;  // 1 text, 2 binary, 8 close, 9 ping, 10 pong, 0 continuation
    bool fin = true;
    std::string payload;
    // For a close frame: its code, or none when it carried none.
    std::optional<std::uint16_t> CloseCode() const;
  };

  // Connects to 127.0.0.1:port; throws std::runtime_error when it cannot.
  explicit RawWsClient(std::uint16_t port,
                       std::chrono::milliseconds limit = std::chrono::seconds(5));
  ~RawWsClient();
  RawWsClient(const RawWsClient&) = delete;
  RawWsClient& operator=(const RawWsClient&) = delete;

  // A GET upgrade request with Host 127.0.0.1, the key line as given (none when `key_line` is
  // empty) and the extra header lines, each ending in CR LF.
  static std::string UpgradeRequest(std::string_view key_line, std::string_view extra_lines = "");

  // False when the peer went away mid-write.
  bool SendRaw(std::string_view bytes);
  // Reads up to the blank line after the headers; what arrived when the peer closes first (empty
  // when nothing did) or the limit passes.
  std::string ReadResponseHead();
  // Sends the upgrade with the sample key and the extra lines; true on "101".
  bool Open(std::string_view extra_lines = "");

  // A masked frame.
  bool SendFrame(std::uint8_t opcode, std::string_view payload, bool fin = true);
  bool SendText(std::string_view text) { return SendFrame(1, text); }
  bool SendClose(std::uint16_t code, std::string_view reason = "");

  // The next frame; none at the end of the stream or when the limit passes.
  std::optional<Frame> ReadFrame();
  // The next whole text or binary message (pings skipped); none when a close frame, the end of
  // the stream or the limit comes first. The close frame, if one came, is kept in LastClose().
  std::optional<std::string> ReadMessage();
  const std::optional<Frame>& LastClose() const { return last_close_; }
  // True when the peer ends the stream within the limit (data before the end is dropped).
  bool WaitForEnd();

  void SetLimit(std::chrono::milliseconds limit);

 private:
  bool ReadExact(char* out, std::size_t n);

  int fd_ = -1;
  std::string pending_;  // bytes read past the response head
  std::optional<Frame> last_close_;
};

}  // namespace lumora::testing
