/*
 * Supplies the small text forms that the payload records share, working on plain ASCII and
 * independent of the locale.
 */
#include "engine/core/model/sighting_payloads.h"

#include <fmt/format.h>

#include <set>

namespace lumora::core {
namespace payload {

bool AsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace payload

std::string PayloadForms::Hex(std::int32_t value) {
  // The unsigned cast prints a negative value by its bits, without a minus sign; four is a minimum
  // width.
  return fmt::format("{:04X}", static_cast<std::uint32_t>(value));
}

MaybeTexts PayloadForms::UsagePages(const std::optional<std::vector<std::int32_t>>& pages) {
  if (!pages) return std::nullopt;
  // The set both sorts and removes duplicates. A present but empty list stays an empty list, not
  // none.
  const std::set<std::int32_t> distinct(pages->begin(), pages->end());
  std::vector<std::string> out;
  for (const std::int32_t page : distinct) out.push_back(Hex(page));
  return out;
}

}  // namespace lumora::core
