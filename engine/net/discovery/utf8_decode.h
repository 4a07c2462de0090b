// Lossy UTF-8 decoding of bytes from the wire: well-formed sequences are kept, every ill-formed
// subsequence becomes U+FFFD, so the result is always valid UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lumora::net {

std::string DecodeUtf8Lossy(std::span<const std::uint8_t> bytes);

}  // namespace lumora::net
