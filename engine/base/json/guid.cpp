#include "engine/base/json/guid.h"

#include <fmt/format.h>
#include <openssl/rand.h>

#include <stdexcept>

#include "engine/base/text/hex_digits.h"

namespace lumora::json {
namespace {

constexpr std::size_t kTextLength = 36;

bool IsHyphenAt(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

Guid Guid::NewRandom(std::string_view purpose) {
  Guid guid;
  if (RAND_bytes(guid.bytes.data(), static_cast<int>(guid.bytes.size())) != 1) {
    throw std::runtime_error(fmt::format("no random bytes for {}", purpose));
  }
  guid.bytes[6] = static_cast<std::uint8_t>((guid.bytes[6] & 0x0F) | 0x40);
  guid.bytes[8] = static_cast<std::uint8_t>((guid.bytes[8] & 0x3F) | 0x80);
  return guid;
}

std::optional<Guid> Guid::Parse(std::string_view text) {
  if (text.size() != kTextLength) return std::nullopt;
  Guid guid;
  std::size_t nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsHyphenAt(i)) {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int v = text::HexDigitValue(text[i]);
    if (v < 0) return std::nullopt;
    std::uint8_t& byte = guid.bytes[nibble / 2];
    byte = static_cast<std::uint8_t>(nibble % 2 == 0 ? v << 4 : byte | v);
    ++nibble;
  }
  return guid;
}

std::string Guid::ToString() const {
  std::string out;
  out.reserve(kTextLength);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    text::AppendLowerHex(out, bytes[i]);
  }
  return out;
}

Guid JsonForm<Guid>::Read(const boost::json::value& v, std::string_view what) {
  const std::string text = ReadString(v, what);
  if (auto guid = Guid::Parse(text)) return *guid;
  throw JsonError(fmt::format("JSON {}: \"{}\" is not a GUID", what, text));
}

}  // namespace lumora::json
