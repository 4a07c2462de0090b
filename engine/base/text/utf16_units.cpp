#include "engine/base/text/utf16_units.h"

#include "engine/base/text/utf8.h"

namespace lumora::text {
namespace {

std::size_t UnitsOf(const Utf8Sequence& sequence) {
  return sequence.well_formed && sequence.code_point > 0xFFFF ? 2 : 1;
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  while (!text.empty()) {
    const Utf8Sequence sequence = DecodeUtf8(text);
    units += UnitsOf(sequence);
    text.remove_prefix(sequence.length);
  }
  return units;
}

std::string CutToUtf16Units(std::string text, std::size_t limit) {
  std::size_t units = 0;
  std::size_t kept = 0;
  std::string_view rest = text;
  while (!rest.empty()) {
    const Utf8Sequence sequence = DecodeUtf8(rest);
    if (units + UnitsOf(sequence) > limit) break;
    units += UnitsOf(sequence);
    kept += sequence.length;
    rest.remove_prefix(sequence.length);
  }
  text.resize(kept);
  return text;
}

}  // namespace lumora::text
