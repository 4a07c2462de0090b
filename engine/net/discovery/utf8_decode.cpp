#include "engine/net/discovery/utf8_decode.h"

namespace lumora::net {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

std::string DecodeUtf8Lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const std::uint8_t lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    // Allowed range of the first continuation byte excludes overlongs, surrogates and code points
    // above U+10FFFF; later continuation bytes are always 80..BF.
    int needed = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      needed = 1;
    } else if (lead == 0xE0) {
      needed = 2;
      low = 0xA0;
    } else if (lead == 0xED) {
      needed = 2;
      high = 0x9F;
    } else if (lead >= 0xE1 && lead <= 0xEF) {
      needed = 2;
    } else if (lead == 0xF0) {
      needed = 3;
      low = 0x90;
    } else if (lead >= 0xF1 && lead <= 0xF3) {
      needed = 3;
    } else if (lead == 0xF4) {
      needed = 3;
      high = 0x8F;
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int seen = 0;
    while (seen < needed && j < n && bytes[j] >= low && bytes[j] <= high) {
      low = 0x80;
      high = 0xBF;
      ++j;
      ++seen;
    }
    if (seen == needed) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), j - i);
    } else {
      // The lead byte and the continuation bytes that fitted form one maximal ill-formed part.
      out += kReplacement;
    }
    i = j;
  }
  return out;
}

}  // namespace lumora::net
