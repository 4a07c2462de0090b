/*
 * Builds a light's id from its product id and trimmed serial, falling back to the device path.
 */
#include "engine/lights/litra/litra_light_id.h"

#include <fmt/format.h>

#include <cctype>

#include "engine/core/model/light_id.h"

namespace lumora::litra {
namespace {

std::string Trim(const std::string& s) {
  // isspace is undefined for negative char values, hence the cast to unsigned char.
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t first = 0;
  std::size_t last = s.size();
  while (first < last && blank(s[first])) ++first;
  while (last > first && blank(s[last - 1])) --last;
  return s.substr(first, last - first);
}

}  // namespace

std::string LitraLightId::Create(int identity_product_id, const std::optional<std::string>& serial,
                                 const std::optional<std::string>& device_path) {
  std::string key = serial ? Trim(*serial) : std::string();
  // A serial of blanks trims to nothing and counts as missing. 0xC903 with " AB12 " gives
  // "litra-c903-" followed by the safe form of "AB12".
  if (key.empty()) key = device_path.value_or("");
  return fmt::format("litra-{:04x}-{}", identity_product_id, core::LightId::Safe(key));
}

}  // namespace lumora::litra
