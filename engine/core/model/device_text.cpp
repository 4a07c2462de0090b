/*
 * Decides which device-reported texts may be kept. Input is first made valid UTF-8, then tested
 * against patterns that are compiled once and shared. The version and identifier rules check the
 * shape of the whole text and then hand it to the general device-text rule, so a text passes only
 * if both accept it.
 */
#include "engine/core/model/device_text.h"

// Must stand before the include: it selects the 8-bit functions behind the plain pcre2 names.
#define PCRE2_CODE_UNIT_WIDTH 8

#include <pcre2.h>

#include <array>
#include <memory>
#include <new>
#include <stdexcept>

#include "engine/base/text/unicode_space.h"
#include "engine/base/text/utf16_units.h"
#include "engine/base/text/utf8.h"

namespace lumora::core {
namespace {

struct MatchDataDeleter {
  void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

// In the order of DevicePattern, whose values index this table. A pattern added or moved in one
// place must change in the other too.
constexpr std::array<const char*, 9> kPatterns = {
    R"(\d{1,3}(\.\d{1,3}){3})",
    R"([\s.\-])",
    R"([0-9A-Fa-f]{12})",
    R"(^[0-9A-Za-z]{1,8}$)",
    R"(^[0-9A-Fa-f]{4}$)",
    R"(^[A-Za-z0-9][A-Za-z0-9.\-]{0,23}\z)",
    R"(^NW-[0-9]{8}(?=&|\z))",
    R"(^(?:[0-9]{1,6}(?:\.[0-9]{1,6}){0,3}(?:-[A-Za-z][A-Za-z0-9]{0,5})?|0x[0-9A-Fa-f]{1,8})\z)",
    R"(^(?:[0-9]{1,3}(?:\.[0-9]{1,3}){3}|[0-9]{4}\.[0-9]{4}\.[0-9]{4})\z)",
};

// Compiled once, shared by every thread (matching only reads a compiled pattern).
const pcre2_code* Compiled(DevicePattern pattern) {
  // The language runs this initialisation once even when several threads arrive together; the
  // others wait for it.
  static const std::array<pcre2_code*, kPatterns.size()> compiled = [] {
    std::array<pcre2_code*, kPatterns.size()> out{};
    for (std::size_t i = 0; i < kPatterns.size(); ++i) {
      int error = 0;
      PCRE2_SIZE offset = 0;
      const std::string_view source = kPatterns[i];
      // The Unicode options make `\d` and `\s` cover more than ASCII, so digits of other scripts
      // also count in the IPv4 pattern.
      out[i] = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(),
                             PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
      if (out[i] == nullptr) throw std::logic_error("a device-text pattern does not compile");
    }
    return out;
  }();
  return compiled[static_cast<std::size_t>(pattern)];
}

// Start and end of the first match, or none. The input must be valid UTF-8.
std::optional<std::pair<std::size_t, std::size_t>> Search(DevicePattern pattern,
                                                          std::string_view input, std::size_t from,
                                                          bool anchored) {
  const pcre2_code* code = Compiled(pattern);
  // One block per thread, large enough for every pattern's groups: no allocation per search.
  thread_local const std::unique_ptr<pcre2_match_data, MatchDataDeleter> md(
      pcre2_match_data_create(8, nullptr));
  if (!md) throw std::bad_alloc();
  // The UTF-8 check is switched off for speed, and PCRE2 leaves the result undefined for broken
  // input. Callers therefore pass only sanitized text or pieces cut at character borders.
  const int rc =
      pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), from,
                  (anchored ? PCRE2_ANCHORED : 0) | PCRE2_NO_UTF_CHECK, md.get(), nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md.get());
  // Byte offsets, copied out because the next search on this thread overwrites the block.
  return std::pair<std::size_t, std::size_t>{ov[0], ov[1]};
}

// Returns a view into the input, which must outlive it. " Hue Go " gives first 1 and last 7, so
// six bytes remain and the inner space stays.
std::string_view TrimWhiteSpace(std::string_view input) {
  std::size_t first = 0;
  std::size_t last = 0;  // end of the last character that is no white space
  bool seen = false;
  for (std::size_t i = 0; i < input.size();) {
    const text::Utf8Sequence sequence = text::DecodeUtf8(input.substr(i));
    if (!text::IsUnicodeWhiteSpace(sequence.code_point)) {
      if (!seen) first = i;
      seen = true;
      last = i + sequence.length;
    }
    i += sequence.length;
  }
  return seen ? input.substr(first, last - first) : std::string_view();
}

// The text without what Separators matches ([\s.\-]), one character at a time: the same set as
// the pattern (Unicode white space is the set text::IsUnicodeWhiteSpace lists), without a search
// per match.
std::string WithoutSeparators(std::string_view input) {
  // "AA-BB-CC-DD-EE-FF" becomes "AABBCCDDEEFF", so that grouped digits are found by the
  // twelve-digit search.
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size();) {
    const text::Utf8Sequence sequence = text::DecodeUtf8(input.substr(i));
    const char32_t c = sequence.code_point;
    if (c != '.' && c != '-' && !text::IsUnicodeWhiteSpace(c))
      out.append(input.substr(i, sequence.length));
    i += sequence.length;
  }
  return out;
}

}  // namespace

std::optional<std::string> DeviceTextRules::Find(DevicePattern pattern, std::string_view input) {
  const std::string valid = text::SanitizeUtf8(input);
  const auto match = Search(pattern, valid, 0, false);
  if (!match) return std::nullopt;
  // The offsets belong to the sanitized copy, not to the input, whose length may differ.
  return valid.substr(match->first, match->second - match->first);
}

bool DeviceTextRules::Matches(DevicePattern pattern, std::string_view input) {
  return Search(pattern, text::SanitizeUtf8(input), 0, true).has_value();
}

std::optional<std::string> DeviceTextRules::DeviceText(std::optional<std::string_view> input) {
  if (!input) return std::nullopt;
  const std::string valid = text::SanitizeUtf8(*input);
  const std::string_view trimmed = TrimWhiteSpace(valid);
  if (trimmed.empty()) return std::nullopt;
  if (trimmed.find(':') != std::string_view::npos) return std::nullopt;
  if (Search(DevicePattern::Ipv4, trimmed, 0, false)) return std::nullopt;
  if (Search(DevicePattern::TwelveHex, WithoutSeparators(trimmed), 0, false)) return std::nullopt;
  // Cut after the checks, and never inside a character.
  return text::CutToUtf16Units(std::string(trimmed), kMaxLength);
}

std::optional<std::string> DeviceTextRules::Version(std::optional<std::string_view> input) {
  if (!input) return std::nullopt;
  const std::string valid = text::SanitizeUtf8(*input);
  if (!Search(DevicePattern::VersionShape, valid, 0, true)) return std::nullopt;
  const std::string_view head = std::string_view(valid).substr(0, valid.find('-'));
  if (Search(DevicePattern::AddressShape, head, 0, true)) return std::nullopt;
  return DeviceText(valid);
}

std::optional<std::string> DeviceTextRules::Identifier(std::optional<std::string_view> input) {
  if (!input) return std::nullopt;
  const std::string valid = text::SanitizeUtf8(*input);
  // The shape allows at most 24 ASCII characters and no white space, so the rule below neither
  // trims nor cuts here. It can still reject: "001122AABBCC" has the shape but is twelve
  // hexadecimal digits.
  if (!Search(DevicePattern::IdentifierShape, valid, 0, true)) return std::nullopt;
  return DeviceText(valid);
}

}  // namespace lumora::core
