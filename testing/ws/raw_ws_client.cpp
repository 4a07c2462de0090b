/*
 * Speaks WebSocket over a blocking loopback socket, building and parsing the bytes itself, so a
 * test controls each header line, opcode and fin bit. Open sends the upgrade and reads the
 * response head; bytes that arrived behind the head are kept in pending_. ReadExact uses those up
 * before it turns to the socket, and ReadFrame and ReadMessage are built on it, so frames sent
 * right after the handshake are not lost.
 */
#include "testing/ws/raw_ws_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

namespace lumora::testing {

std::optional<std::uint16_t> RawWsClient::Frame::CloseCode() const {
  if (opcode != 8 || payload.size() < 2) return std::nullopt;
  // Joins the two bytes high byte first, 03 E8 giving 1000. The casts keep bytes from 0x80 up from
  // being sign-extended.
  return static_cast<std::uint16_t>((static_cast<unsigned char>(payload[0]) << 8) |
                                    static_cast<unsigned char>(payload[1]));
}

RawWsClient::RawWsClient(std::uint16_t port, std::chrono::milliseconds limit) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error("socket failed");
  // Set before connecting because on Linux the send timeout bounds connect as well.
  SetLimit(limit);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The destructor does not run when a constructor throws, so the descriptor is closed here.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd_);
    fd_ = -1;
    throw std::runtime_error("connect to 127.0.0.1:" + std::to_string(port) + " failed");
  }
  const int one = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

RawWsClient::~RawWsClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Splits the limit into seconds and microseconds: 1500 ms becomes 1 s and 500000 us. It bounds
// each single socket call rather than a whole read, and zero means no limit.
void RawWsClient::SetLimit(std::chrono::milliseconds limit) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// key_line comes without its line end and is left out when empty. extra_lines is inserted as it
// stands, so each line in it must bring its own CRLF.
std::string RawWsClient::UpgradeRequest(std::string_view key_line, std::string_view extra_lines) {
  std::string request =
      "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Version: 13\r\n";
  if (!key_line.empty()) {
    request.append(key_line);
    request.append("\r\n");
  }
  request.append(extra_lines);
  request.append("\r\n");
  return request;
}

bool RawWsClient::SendRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
    // error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string RawWsClient::ReadResponseHead() {
  std::string head;
  char buffer[4096];
  for (;;) {
    // Searches the whole head each time, so a blank line split across two reads is still found.
    const auto end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      // Saved before the resize below cuts these bytes off.
      pending_ = head.substr(end + 4);
      head.resize(end + 4);
      return head;
    }
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // On a timeout, an error or an early end the caller gets whatever part of the head has
    // arrived.
    if (n <= 0) return head;
    head.append(buffer, static_cast<std::size_t>(n));
  }
}

bool RawWsClient::Open(std::string_view extra_lines) {
  if (!SendRaw(UpgradeRequest("Sec-WebSocket-Key: " + std::string(kSampleKey), extra_lines))) {
    return false;
  }
  // Checks the status line only; the accept key in the response is not compared.
  return ReadResponseHead().starts_with("HTTP/1.1 101 ");
}

bool RawWsClient::SendFrame(std::uint8_t opcode, std::string_view payload, bool fin) {
  std::string frame;
  frame.push_back(static_cast<char>((fin ? 0x80 : 0x00) | (opcode & 0x0F)));
  const std::size_t size = payload.size();
  // The length takes one of three forms: up to 125 in the byte itself, up to 65535 as 126 plus two
  // bytes, beyond that as 127 plus eight. A size of 300 is sent as FE 01 2C, the top bit of FE
  // marking the frame as masked.
  if (size < 126) {
    frame.push_back(static_cast<char>(0x80 | size));
  } else if (size <= 0xFFFF) {
    frame.push_back(static_cast<char>(0x80 | 126));
    frame.push_back(static_cast<char>(size >> 8));
    frame.push_back(static_cast<char>(size & 0xFF));
  } else {
    frame.push_back(static_cast<char>(0x80 | 127));
    for (int shift = 56; shift >= 0; shift -= 8) {
      frame.push_back(static_cast<char>((static_cast<std::uint64_t>(size) >> shift) & 0xFF));
    }
  }
  // Frames from a client must be masked; a constant mask makes the bytes the same on each run.
  const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
  frame.append(reinterpret_cast<const char*>(mask), 4);
  const std::size_t start = frame.size();
  frame.append(payload);
  for (std::size_t i = 0; i < size; ++i)
    frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
  return SendRaw(frame);
}

bool RawWsClient::SendClose(std::uint16_t code, std::string_view reason) {
  std::string payload;
  payload.push_back(static_cast<char>(code >> 8));
  payload.push_back(static_cast<char>(code & 0xFF));
  payload.append(reason);
  return SendFrame(8, payload);
}

// Returns false on a timeout, an error or the end of the stream. Bytes consumed until then are not
// put back, so the next read would start in the middle of a frame.
bool RawWsClient::ReadExact(char* out, std::size_t n) {
  while (n > 0 && !pending_.empty()) {
    const std::size_t take = std::min(n, pending_.size());
    std::copy_n(pending_.data(), take, out);
    pending_.erase(0, take);
    out += take;
    n -= take;
  }
  while (n > 0) {
    const ssize_t got = ::recv(fd_, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::optional<RawWsClient::Frame> RawWsClient::ReadFrame() {
  unsigned char head[2];
  if (!ReadExact(reinterpret_cast<char*>(head), 2)) return std::nullopt;
  Frame frame;
  frame.fin = (head[0] & 0x80) != 0;
  frame.opcode = head[0] & 0x0F;
  const bool masked = (head[1] & 0x80) != 0;
  std::uint64_t size = head[1] & 0x7F;
  if (size == 126 || size == 127) {
    const int bytes = size == 126 ? 2 : 8;
    unsigned char ext[8];
    if (!ReadExact(reinterpret_cast<char*>(ext), static_cast<std::size_t>(bytes))) {
      return std::nullopt;
    }
    size = 0;
    // Builds the extended length high byte first: 01 2C gives (1 << 8) | 0x2C = 300.
    for (int i = 0; i < bytes; ++i) size = (size << 8) | ext[i];
  }
  unsigned char mask[4] = {0, 0, 0, 0};
  if (masked && !ReadExact(reinterpret_cast<char*>(mask), 4)) return std::nullopt;
  frame.payload.resize(static_cast<std::size_t>(size));
  if (size > 0 && !ReadExact(frame.payload.data(), frame.payload.size())) return std::nullopt;
  if (masked) {
    for (std::size_t i = 0; i < frame.payload.size(); ++i) {
      frame.payload[i] = static_cast<char>(frame.payload[i] ^ mask[i % 4]);
    }
  }
  return frame;
}

// Joins fragments until one has fin set: "he" without fin, a ping, then "llo" with fin gives
// "hello". Returns nothing on a close frame, which is kept in last_close_, or on a failed read,
// which leaves last_close_ as it was.
std::optional<std::string> RawWsClient::ReadMessage() {
  std::string message;
  bool started = false;
  for (;;) {
    auto frame = ReadFrame();
    if (!frame) return std::nullopt;
    if (frame->opcode == 8) {
      last_close_ = std::move(frame);
      return std::nullopt;
    }
    // Control frames may come between fragments. They are skipped without a reply, so this client
    // answers no pings.
    if (frame->opcode == 9 || frame->opcode == 10) continue;
    if (frame->opcode == 1 || frame->opcode == 2) {
      message.clear();
      started = true;
    }
    // A continuation with no message begun is ignored.
    if (!started) continue;
    message.append(frame->payload);
    if (frame->fin) return message;
  }
}

// Discards incoming data until the peer ends the connection, by FIN or by reset. A timeout gives
// false, but the limit starts anew with each read, so a peer that keeps sending extends the wait.
bool RawWsClient::WaitForEnd() {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return true;
    if (n < 0) return errno == ECONNRESET;
  }
}

}  // namespace lumora::testing
