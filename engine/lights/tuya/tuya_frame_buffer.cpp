/*
 * Searches the held bytes for frames. They always start at data_[0], because Consume slides the
 * remainder down, so count_ is also the write position.
 */
#include "engine/lights/tuya/tuya_frame_buffer.h"

#include <algorithm>
#include <cstring>

#include "engine/lights/tuya/tuya_frame_codec.h"

namespace lumora::tuya {

void TuyaFrameBuffer::Consume(std::size_t n) {
  n = std::min(n, count_);
  std::memmove(data_.data(), data_.data() + n, count_ - n);
  count_ -= n;
}

std::optional<Bytes> TuyaFrameBuffer::TryTakeFrame() {
  if (count_ < 4) return std::nullopt;
  const std::ptrdiff_t at = TuyaFrameCodec::FindPrefix(ByteView(data_.data(), count_));
  if (at < 0) {
    // A prefix is four bytes, so the last three may begin one that is split across reads.
    Consume(count_ - 3);
    return std::nullopt;
  }
  Consume(static_cast<std::size_t>(at));
  std::size_t length = 0;
  try {
    length = TuyaFrameCodec::FrameLength(ByteView(data_.data(), count_));
  } catch (...) {
    Consume(4);
    throw;
  }
  if (length != 0 && length <= count_) {
    Bytes frame(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(length));
    Consume(length);
    return frame;
  }
  // Growing to the exact length makes room for the rest of the frame; a length of 0 changes
  // nothing and waits for more bytes.
  if (length > data_.size()) data_.resize(length);
  return std::nullopt;
}

std::span<std::uint8_t> TuyaFrameBuffer::Free() {
  if (count_ == data_.size()) data_.resize(data_.size() * 2);  // not reached: frames are bounded
  return std::span<std::uint8_t>(data_.data() + count_, data_.size() - count_);
}

}  // namespace lumora::tuya
