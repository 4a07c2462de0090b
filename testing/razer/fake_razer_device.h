// What a fake Razer Key Light Chroma does with the control frames it reads, apart from how they
// reach it: it acknowledges every frame, answers the MAC query, and records and checks every
// frame (header, length, checksum). Switches cover what real lights do wrong: silence, closing
// the connection, replies of another kind, junk before a reply, a slow acknowledgement.
// FakeRazerLight serves it on its TCP port; MemoryRazerLights connects to it without a socket.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace lumora::testing {

class FakeRazerDevice {
 public:
  using Bytes = std::vector<std::uint8_t>;

  struct Options {
    std::string address = "127.0.34.1";
    std::uint16_t port = 10003;
    std::array<std::uint8_t, 6> mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  };

  explicit FakeRazerDevice(Options options) : options_(std::move(options)) {}
  virtual ~FakeRazerDevice() = default;
  FakeRazerDevice(const FakeRazerDevice&) = delete;
  FakeRazerDevice& operator=(const FakeRazerDevice&) = delete;

  const Options& Config() const { return options_; }

  // Reads everything, answers nothing.
  void SetSilent(bool on);
  // Closes the connection instead of answering the next frame.
  void SetCloseOnNextFrame(bool on);
  // Each answer is preceded by this many frames of kind 0x01.
  void SetForeignRepliesBeforeEach(int count);
  // The MAC query is answered by this many acknowledgements before (or instead of) the MAC reply.
  void SetOtherRepliesToMacQuery(int count);
  // The MAC reply carries six zero bytes.
  void SetZeroMac(bool on);
  // Sent just before the next answer.
  void SetJunkBeforeNextReply(Bytes bytes);
  void SetAckDelay(std::chrono::milliseconds delay);

  // Every frame read, in order, over every connection.
  std::vector<Bytes> Frames() const;
  // What failed the frame check, one line per fault; empty when every frame was well formed.
  std::vector<std::string> Faults() const;
  int Connections() const;
  // Bounded wait: true once at least `count` frames were read.
  bool WaitForFrames(std::size_t count, std::chrono::milliseconds within) const;

  // For the transports. A connection was opened.
  void Connected();
  // Takes the next whole frame off the front of what one connection read: its answers, each
  // sent after AckDelay(), or `close` when the connection ends instead. Answers none while the
  // frame is incomplete (`taken` false).
  std::vector<Bytes> TakeFrame(Bytes& buffer, bool& taken, bool& close);
  std::chrono::milliseconds AckDelay() const;

 private:
  // The length of the frame at the front, 0 while incomplete; drops bytes that start no frame.
  std::size_t FrameLength(Bytes& buffer);
  void Check(const Bytes& frame);
  std::vector<Bytes> AnswersTo(const Bytes& frame, bool& close);

  const Options options_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<Bytes> frames_;
  std::vector<std::string> faults_;
  int connections_ = 0;
  bool silent_ = false;
  bool close_next_ = false;
  int foreign_ = 0;
  int other_mac_replies_ = 0;
  bool zero_mac_ = false;
  Bytes junk_;
  std::chrono::milliseconds ack_delay_{0};
};

}  // namespace lumora::testing
