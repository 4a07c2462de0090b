// Cuts whole Tuya frames out of a TCP byte stream: skips bytes before a frame prefix, keeps the
// tail that may start one, and grows only to the largest frame seen (at most 4118 bytes). The
// reader fills Free(), reports what arrived with Commit and takes frames with TryTakeFrame.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "engine/lights/tuya/tuya_bytes.h"

namespace lumora::tuya {

class TuyaFrameBuffer {
 public:
  static constexpr std::size_t kInitialSize = 1024;

  TuyaFrameBuffer() : data_(kInitialSize) {}

  // One whole frame when the held bytes contain one; none when more bytes are needed. A frame
  // that claims too much raises TuyaProtocolException after its prefix was dropped, so the next
  // call searches past it.
  std::optional<Bytes> TryTakeFrame();
  // Where the next read goes; never empty.
  std::span<std::uint8_t> Free();
  void Commit(std::size_t n) { count_ += n; }
  void Consume(std::size_t n);
  std::size_t Held() const { return count_; }
  std::size_t Capacity() const { return data_.size(); }

 private:
  Bytes data_;
  std::size_t count_ = 0;
};

}  // namespace lumora::tuya
