/*
 * Builds the read-only WLED record: text goes through the shared text rules, the two integers are
 * grouped, and SharedUnlessEmpty turns the finished record into the returned pointer.
 */
#include "engine/lights/wled/wled_sighting_payload.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::wled {
namespace {

using Rules = core::DeviceTextRules;

}  // namespace

std::shared_ptr<const WledInfoPayload> WledInfoPayload::Create(
    std::optional<std::string_view> version, std::optional<std::string_view> arch,
    std::optional<std::string_view> brand, std::optional<std::string_view> product,
    MaybeInt led_count, MaybeInt lc) {
  WledInfoPayload p;
  p.ver = Rules::Version(version);
  p.arch = Rules::Identifier(arch);
  p.brand = Rules::Identifier(brand);
  p.product = Rules::Identifier(product);
  // Either number alone creates leds; with neither it stays unset.
  if (led_count || lc) p.leds = WledLedsPayload{led_count, lc};
  return SharedUnlessEmpty(std::move(p));
}

}  // namespace lumora::wled
