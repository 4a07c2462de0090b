/*
 * Builds a shared, read-only record from what a light said about itself. Each argument is checked
 * on its own, so a malformed part is left unset or dropped while the others survive.
 */
#include "engine/lights/tuya/tuya_sighting_payload.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/device_text.h"

namespace lumora::tuya {
namespace {

using Rules = core::DeviceTextRules;
using namespace core::payload;

}  // namespace

std::shared_ptr<const TuyaDpsPayload> TuyaDpsPayload::Create(
    std::optional<std::string_view> version,
    const std::optional<std::vector<std::pair<std::string, std::string>>>& dps,
    std::optional<std::string_view> product_key, std::optional<std::string_view> category,
    std::optional<bool> hub) {
  static constexpr std::string_view kTypes[] = {"bool", "int", "string", "null"};
  TuyaDpsPayload p;
  // Exactly digit, dot, digit: "3.4" is kept, while "3.10" and "v34" leave the version unset.
  if (version && version->size() == 3 && std::isdigit(static_cast<unsigned char>((*version)[0])) &&
      (*version)[1] == '.' && std::isdigit(static_cast<unsigned char>((*version)[2]))) {
    p.version = std::string(*version);
  }
  if (dps) {
    // Being sorted by number, the map lets the trim below drop the highest ids first, so the 64
    // lowest remain.
    std::map<std::int32_t, std::string> kept;
    for (const auto& [id, type] : *dps) {
      // At most three digits get through, so stoi below can neither throw nor overflow; "256"
      // passes here and falls to the range check.
      if (id.empty() || id.size() > 3) continue;
      if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      const int number = std::stoi(id);
      if (number < 1 || number > 255) continue;
      if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) continue;
      // Keys are numbers, so "1" and "01" share one entry and the later type wins.
      kept[number] = type;
    }
    while (kept.size() > kMaxDps) kept.erase(std::prev(kept.end()));
    p.dps = std::move(kept);
  }
  if (product_key && product_key->size() >= 8 && product_key->size() <= 20 &&
      std::all_of(product_key->begin(), product_key->end(), AsciiAlnum)) {
    p.product_key = Rules::DeviceText(product_key);
  }
  if (category && !category->empty() && category->size() <= 16 &&
      std::all_of(category->begin(), category->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      })) {
    p.category = Rules::DeviceText(category);
  }
  p.hub = hub;
  return SharedUnlessEmpty(std::move(p));
}

}  // namespace lumora::tuya
