#include "engine/telemetry/text_units.h"

namespace lumora::telemetry {
namespace {

// The byte length of the sequence that starts at text[i] and its UTF-16 weight.
std::pair<std::size_t, std::size_t> StepAt(std::string_view text, std::size_t i) {
  const auto b = static_cast<unsigned char>(text[i]);
  std::size_t length = 1;
  std::size_t weight = 1;
  if (b >= 0xF0 && b < 0xF8) {
    length = 4;
    weight = 2;
  } else if (b >= 0xE0 && b < 0xF0) {
    length = 3;
  } else if (b >= 0xC0 && b < 0xE0) {
    length = 2;
  }
  if (i + length > text.size()) length = text.size() - i;
  return {length, weight};
}

}  // namespace

std::size_t Utf16Length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [length, weight] = StepAt(text, i);
    units += weight;
    i += length;
  }
  return units;
}

std::string CutToUtf16Units(std::string text, std::size_t limit) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto [length, weight] = StepAt(text, i);
    if (units + weight > limit) break;
    units += weight;
    i += length;
  }
  text.resize(i);
  return text;
}

}  // namespace lumora::telemetry
