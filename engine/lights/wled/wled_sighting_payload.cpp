#include "engine/lights/wled/wled_sighting_payload.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::wled {
namespace {

using Rules = core::DeviceTextRules;
using namespace core::payload;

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
  if (led_count || lc) p.leds = WledLedsPayload{led_count, lc};
  if (!p.ver && !p.arch && !p.brand && !p.product && !p.leds) return nullptr;
  return Shared(std::move(p));
}

void WledInfoPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "ver", ver);
  Put(w, "arch", arch);
  Put(w, "brand", brand);
  Put(w, "product", product);
  w.Key("leds");
  if (leds) {
    w.BeginObject();
    Put(w, "count", leds->count);
    Put(w, "lc", leds->lc);
    w.EndObject();
  } else {
    w.Null();
  }
  w.EndObject();
}

}  // namespace lumora::wled
