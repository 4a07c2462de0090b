// Helpers shared by the libFuzzer targets: a reader that takes typed values off the front of the
// input (never past its end), and a check that aborts so the fuzzer records the input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::fuzz {

// Aborts rather than throws: an escaping exception would be just another crash to triage.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data, size) {}

  bool Empty() const { return data_.empty(); }
  std::size_t Size() const { return data_.size(); }

  // 0 once the input is used up, so short inputs still pick the first mode.
  std::uint8_t Byte() {
    if (data_.empty()) return 0;
    const std::uint8_t b = data_.front();
    data_ = data_.subspan(1);
    return b;
  }
  bool Bool() { return (Byte() & 1) != 0; }
  // Little-endian; each byte read in its own statement, as operand order is unspecified.
  std::uint16_t U16() {
    const std::uint16_t lo = Byte();
    return static_cast<std::uint16_t>(lo | Byte() << 8);
  }
  std::uint32_t U32() {
    const std::uint32_t lo = U16();
    return lo | std::uint32_t{U16()} << 16;
  }

  // Up to n bytes; fewer when the input runs out.
  std::vector<std::uint8_t> Bytes(std::size_t n) {
    n = std::min(n, data_.size());
    std::vector<std::uint8_t> out(data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n));
    data_ = data_.subspan(n);
    return out;
  }
  // A piece whose length is the next byte: lets one input carry several messages.
  std::vector<std::uint8_t> Piece() { return Bytes(Byte()); }
  std::string PieceText() { return Text(Piece()); }
  // A piece of up to 4095 bytes whose length is the next two bytes (little-endian).
  std::vector<std::uint8_t> LongPiece() { return Bytes(U16() % 4096); }
  std::string LongPieceText() { return Text(LongPiece()); }

  std::vector<std::uint8_t> Rest() { return Bytes(data_.size()); }
  std::string RestText() { return Text(Rest()); }
  std::span<const std::uint8_t> RestView() {
    const auto all = data_;
    data_ = {};
    return all;
  }

  static std::string Text(const std::vector<std::uint8_t>& b) {
    return std::string(b.begin(), b.end());
  }

 private:
  std::span<const std::uint8_t> data_;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

}  // namespace lumora::fuzz
