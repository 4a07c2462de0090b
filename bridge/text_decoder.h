// Turns the bytes of standard input into UTF-8 text. A byte-order mark at the start of the stream
// names the encoding (UTF-8, UTF-16 or UTF-32, either byte order) and is dropped; without one the
// input is UTF-8. Invalid sequences become U+FFFD, as the agent's text would be read anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lumora::bridge {

class TextDecoder {
 public:
  // `detect_mark` false: the bytes are UTF-8 whatever they start with.
  explicit TextDecoder(bool detect_mark = true)
      : encoding_(detect_mark ? Encoding::kUnknown : Encoding::kUtf8) {}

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

  Encoding encoding_;
  std::string pending_;
  char16_t high_surrogate_ = 0;
};

// `bytes` as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// Appends the UTF-8 form of `code_point` (U+FFFD for one that is not a scalar value).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace lumora::bridge
