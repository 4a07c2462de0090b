#include "testing/razer/fake_razer_device.h"

#include <utility>

namespace lumora::testing {

namespace {

constexpr std::size_t kCommandLength = 105;

FakeRazerDevice::Bytes Ack(std::uint8_t tag) { return {0xAA, 0x02, 0x00, 0x06, tag, 0x00}; }

FakeRazerDevice::Bytes Foreign() { return {0xAA, 0x01, 0x00, 0x05, 0x00}; }

bool IsCommand(const FakeRazerDevice::Bytes& buffer) {
  return buffer.size() >= 4 && buffer[2] == 0x00 && buffer[3] == 0x5F;
}

}  // namespace

void FakeRazerDevice::Connected() {
  {
    std::lock_guard lock(mu_);
    ++connections_;
  }
  changed_.notify_all();
}

std::vector<FakeRazerDevice::Bytes> FakeRazerDevice::TakeFrame(Bytes& buffer, bool& taken,
                                                               bool& close) {
  close = false;
  const std::size_t length = FrameLength(buffer);
  taken = length > 0;
  if (!taken) return {};
  const Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
  Check(frame);
  changed_.notify_all();
  return AnswersTo(frame, close);
}

std::chrono::milliseconds FakeRazerDevice::AckDelay() const {
  std::lock_guard lock(mu_);
  return ack_delay_;
}

std::size_t FakeRazerDevice::FrameLength(Bytes& buffer) {
  for (;;) {
    std::size_t skip = 0;
    while (skip < buffer.size() && buffer[skip] != 0xAA) ++skip;
    if (skip > 0) {
      std::lock_guard lock(mu_);
      faults_.push_back(std::to_string(skip) + " bytes outside any frame");
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(skip));
    }
    if (buffer.size() < 4) return 0;
    // Command frames carry 0x5F where the short frames carry their length.
    const std::size_t length =
        IsCommand(buffer) ? kCommandLength : (std::size_t{buffer[2]} << 8 | buffer[3]);
    if (length < 5) {
      std::lock_guard lock(mu_);
      faults_.push_back("a frame of length " + std::to_string(length));
      buffer.erase(buffer.begin());
      continue;
    }
    return buffer.size() >= length ? length : 0;
  }
}

void FakeRazerDevice::Check(const Bytes& frame) {
  std::string fault;
  if (frame[1] != 0x00) fault = "byte 1 is not 0x00";
  if (frame.size() == kCommandLength) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < 103; ++i) sum ^= frame[i];
    for (std::size_t i = 4; i < 10; ++i) {
      if (frame[i] != 0) fault = "header byte " + std::to_string(i) + " is not 0x00";
    }
    if (frame[103] != sum) fault = "checksum mismatch";
    if (frame[104] != 0) fault = "byte 104 is not 0x00";
  }
  std::lock_guard lock(mu_);
  frames_.push_back(frame);
  if (!fault.empty()) faults_.push_back("frame " + std::to_string(frames_.size()) + ": " + fault);
}

std::vector<FakeRazerDevice::Bytes> FakeRazerDevice::AnswersTo(const Bytes& frame, bool& close) {
  std::lock_guard lock(mu_);
  close = std::exchange(close_next_, false);
  if (close || silent_) return {};
  std::vector<Bytes> out;
  if (!junk_.empty()) out.push_back(std::exchange(junk_, {}));
  for (int i = 0; i < foreign_; ++i) out.push_back(Foreign());
  const bool mac_query = frame.size() == 5 && frame[4] == 0x89;
  if (!mac_query) {
    out.push_back(Ack(frame.size() > 10 ? frame[10] : frame[4]));
    return out;
  }
  for (int i = 0; i < other_mac_replies_; ++i) out.push_back(Ack(0x00));
  Bytes reply = {0xAA, 0x02, 0x00, 0x0B, 0x89};
  for (std::uint8_t b : options_.mac) reply.push_back(zero_mac_ ? 0x00 : b);
  out.push_back(std::move(reply));
  return out;
}

void FakeRazerDevice::SetSilent(bool on) {
  std::lock_guard lock(mu_);
  silent_ = on;
}

void FakeRazerDevice::SetCloseOnNextFrame(bool on) {
  std::lock_guard lock(mu_);
  close_next_ = on;
}

void FakeRazerDevice::SetForeignRepliesBeforeEach(int count) {
  std::lock_guard lock(mu_);
  foreign_ = count;
}

void FakeRazerDevice::SetOtherRepliesToMacQuery(int count) {
  std::lock_guard lock(mu_);
  other_mac_replies_ = count;
}

void FakeRazerDevice::SetZeroMac(bool on) {
  std::lock_guard lock(mu_);
  zero_mac_ = on;
}

void FakeRazerDevice::SetJunkBeforeNextReply(Bytes bytes) {
  std::lock_guard lock(mu_);
  junk_ = std::move(bytes);
}

void FakeRazerDevice::SetAckDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  ack_delay_ = delay;
}

std::vector<FakeRazerDevice::Bytes> FakeRazerDevice::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

std::vector<std::string> FakeRazerDevice::Faults() const {
  std::lock_guard lock(mu_);
  return faults_;
}

int FakeRazerDevice::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

bool FakeRazerDevice::WaitForFrames(std::size_t count, std::chrono::milliseconds within) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, within, [&] { return frames_.size() >= count; });
}

}  // namespace lumora::testing
