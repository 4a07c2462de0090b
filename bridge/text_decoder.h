// Turns the bytes of standard input into UTF-8 text. A byte-order mark at the start of the stream
// names the encoding (UTF-8, UTF-16 or UTF-32, either byte order) and is dropped; without one the
// input is UTF-8. Ill-formed UTF-8 becomes U+FFFD under the policy of engine/base/text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::bridge {

class TextDecoder {
 public:
  // Appends the text of `bytes` to `out`; an incomplete sequence at the end waits for more.
  void Decode(std::string_view bytes, std::string& out);
  // End of input: what is still pending is decoded or replaced.
  void Finish(std::string& out);

 private:
  enum class Encoding { kUnknown, kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

  void DetectEncoding(bool at_end);
  void DecodePending(std::string& out, bool at_end);
  void DecodeUtf8(std::string& out, bool at_end);
  void DecodeUtf16(std::string& out, bool at_end);
  void DecodeUtf32(std::string& out, bool at_end);

  Encoding encoding_ = Encoding::kUnknown;
  std::string pending_;
  char16_t high_surrogate_ = 0;
};

}  // namespace lumora::bridge
