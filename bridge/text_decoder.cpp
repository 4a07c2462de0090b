/*
 * Decodes a byte stream that arrives in pieces of any size. Bytes collect in pending_ until the
 * encoding is settled, then the decoder for that encoding consumes what is complete and leaves the
 * rest for the next call. A UTF-16 high surrogate is held apart in high_surrogate_, because its
 * partner may come in a later piece. Finish must come last, as it alone flushes what is
 * incomplete.
 */
#include "bridge/text_decoder.h"

#include <array>

#include "engine/base/text/utf8.h"

namespace lumora::bridge {

namespace {

using text::AppendUtf8;

constexpr char32_t kReplacement = text::kReplacementCharacter;

struct ByteOrderMark {
  std::string_view bytes;
  // Held as an int because TextDecoder::Encoding is private and cannot be named at namespace
  // scope.
  int encoding;
};

}  // namespace

void TextDecoder::Decode(std::string_view bytes, std::string& out) {
  pending_.append(bytes);
  if (encoding_ == Encoding::kUnknown) DetectEncoding(false);
  if (encoding_ != Encoding::kUnknown) DecodePending(out, false);
}

// Detection at the end always settles on an encoding, so short input such as a lone 0xEF is still
// decoded, here as UTF-8. The encoding is not reset afterwards: one decoder serves one stream.
void TextDecoder::Finish(std::string& out) {
  if (encoding_ == Encoding::kUnknown) DetectEncoding(true);
  DecodePending(out, true);
  if (high_surrogate_ != 0) {
    AppendUtf8(out, kReplacement);
    high_surrogate_ = 0;
  }
}

void TextDecoder::DetectEncoding(bool at_end) {
  using namespace std::string_view_literals;
  // Longest first, so that UTF-32LE wins over the UTF-16LE mark it starts with.
  static constexpr std::array<ByteOrderMark, 5> kMarks{{
      {"\xFF\xFE\x00\x00"sv, static_cast<int>(Encoding::kUtf32Le)},
      {"\x00\x00\xFE\xFF"sv, static_cast<int>(Encoding::kUtf32Be)},
      {"\xEF\xBB\xBF"sv, static_cast<int>(Encoding::kUtf8)},
      {"\xFF\xFE"sv, static_cast<int>(Encoding::kUtf16Le)},
      {"\xFE\xFF"sv, static_cast<int>(Encoding::kUtf16Be)},
  }};
  if (!at_end) {
    // Wait while the input could still grow into a longer mark. FF FE alone may be UTF-16LE or the
    // start of the UTF-32LE mark; FF FE 41 settles it as UTF-16LE. Empty input is a prefix of
    // every mark and waits too.
    for (const auto& mark : kMarks) {
      if (pending_.size() < mark.bytes.size() && mark.bytes.starts_with(pending_)) return;
    }
  }
  for (const auto& mark : kMarks) {
    if (std::string_view(pending_).starts_with(mark.bytes)) {
      encoding_ = static_cast<Encoding>(mark.encoding);
      pending_.erase(0, mark.bytes.size());
      return;
    }
  }
  encoding_ = Encoding::kUtf8;
}

void TextDecoder::DecodePending(std::string& out, bool at_end) {
  switch (encoding_) {
    case Encoding::kUnknown:
    case Encoding::kUtf8:
      DecodeUtf8(out, at_end);
      break;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      DecodeUtf16(out, at_end);
      break;
    case Encoding::kUtf32Le:
    case Encoding::kUtf32Be:
      DecodeUtf32(out, at_end);
      break;
  }
}

void TextDecoder::DecodeUtf8(std::string& out, bool at_end) {
  // A view into pending_, which must therefore stay unchanged until the erase after the loop.
  const std::string_view bytes = pending_;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    const text::Utf8Sequence sequence = text::DecodeUtf8(bytes.substr(i));
    // At the end of input nothing more can come, so a truncated sequence falls through and is
    // replaced.
    if (sequence.truncated && !at_end) break;  // the rest of the sequence is still to come
    if (sequence.well_formed) {
      out.append(bytes.substr(i, sequence.length));
    } else {
      AppendUtf8(out, kReplacement);
    }
    i += sequence.length;
  }
  pending_.erase(0, i);
}

void TextDecoder::DecodeUtf16(std::string& out, bool at_end) {
  const bool little = encoding_ == Encoding::kUtf16Le;
  std::size_t i = 0;
  for (; i + 2 <= pending_.size(); i += 2) {
    const auto b0 = static_cast<unsigned char>(pending_[i]);
    const auto b1 = static_cast<unsigned char>(pending_[i + 1]);
    const auto unit = static_cast<char16_t>(little ? (b1 << 8) | b0 : (b0 << 8) | b1);
    if (high_surrogate_ != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        AppendUtf8(out, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        high_surrogate_ = 0;
        continue;
      }
      // The held high surrogate has no partner. It is replaced, and the current unit is then
      // handled on its own, possibly as a new high surrogate.
      AppendUtf8(out, kReplacement);
      high_surrogate_ = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      high_surrogate_ = unit;
    } else {
      AppendUtf8(out, unit);  // a lone low surrogate comes out as U+FFFD
    }
  }
  pending_.erase(0, i);
  // Half a unit is left. A high surrogate still held at this point gets its own replacement in
  // Finish.
  if (at_end && !pending_.empty()) {
    AppendUtf8(out, kReplacement);
    pending_.clear();
  }
}

void TextDecoder::DecodeUtf32(std::string& out, bool at_end) {
  const bool little = encoding_ == Encoding::kUtf32Le;
  std::size_t i = 0;
  for (; i + 4 <= pending_.size(); i += 4) {
    char32_t cp = 0;
    for (int k = 0; k < 4; ++k) {
      // Most significant byte first: little-endian input is read from offset 3 down to 0, so 41 00
      // 00 00 gives U+0041.
      const auto b = static_cast<unsigned char>(pending_[i + (little ? 3 - k : k)]);
      cp = (cp << 8) | b;
    }
    AppendUtf8(out, cp);
  }
  pending_.erase(0, i);
  if (at_end && !pending_.empty()) {
    AppendUtf8(out, kReplacement);
    pending_.clear();
  }
}

}  // namespace lumora::bridge
