#include "bridge/text_decoder.h"

#include <array>

namespace lumora::bridge {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

struct ByteOrderMark {
  std::string_view bytes;
  int encoding;
};

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the UTF-8 sequence led by `lead`, with the range its second byte must be in;
// 0 for a byte that cannot lead one.
struct Utf8Lead {
  int length;
  unsigned char second_low;
  unsigned char second_high;
};

Utf8Lead LeadOf(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string SanitizeUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  TextDecoder decoder(false);
  decoder.Decode(bytes, out);
  decoder.Finish(out);
  return out;
}

void TextDecoder::Decode(std::string_view bytes, std::string& out) {
  pending_.append(bytes);
  if (encoding_ == Encoding::kUnknown) DetectEncoding(false);
  if (encoding_ != Encoding::kUnknown) DecodePending(out, false);
}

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
  const auto* bytes = reinterpret_cast<const unsigned char*>(pending_.data());
  const std::size_t size = pending_.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    const Utf8Lead info = LeadOf(lead);
    if (info.length == 0) {
      AppendUtf8(out, kReplacement);
      ++i;
      continue;
    }
    // Count the bytes that still fit the sequence; a shorter valid prefix is one replacement.
    std::size_t valid = 1;
    while (valid < static_cast<std::size_t>(info.length) && i + valid < size) {
      const unsigned char c = bytes[i + valid];
      const bool ok =
          valid == 1 ? (c >= info.second_low && c <= info.second_high) : IsContinuation(c);
      if (!ok) break;
      ++valid;
    }
    if (valid == static_cast<std::size_t>(info.length)) {
      out.append(pending_, i, valid);
      i += valid;
    } else if (i + valid == size && !at_end) {
      break;  // the rest of the sequence is still to come
    } else {
      AppendUtf8(out, kReplacement);
      i += valid;
    }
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
        AppendUtf8(out, 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00));
        high_surrogate_ = 0;
        continue;
      }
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
