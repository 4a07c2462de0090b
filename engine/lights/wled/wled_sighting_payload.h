// What a WLED controller tells a sighting: its version, build and LED count.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "engine/core/model/sighting_payloads.h"

namespace lumora::wled {

using core::MaybeInt;
using core::MaybeText;

struct WledLedsPayload {
  MaybeInt count;
  MaybeInt lc;
  static constexpr auto kFields = [](auto& l, auto&& visit) {
    visit("count", l.count);
    visit("lc", l.lc);
  };
};

struct WledInfoPayload final : core::PayloadRecord<WledInfoPayload> {
  static constexpr std::string_view kFormat = "wled.info";
  MaybeText ver;
  MaybeText arch;
  MaybeText brand;
  MaybeText product;
  std::optional<WledLedsPayload> leds;
  static constexpr auto kFields = [](auto& p, auto&& visit) {
    visit("ver", p.ver);
    visit("arch", p.arch);
    visit("brand", p.brand);
    visit("product", p.product);
    visit("leds", p.leds);
  };

  static std::shared_ptr<const WledInfoPayload> Create(std::optional<std::string_view> version,
                                                       std::optional<std::string_view> arch,
                                                       std::optional<std::string_view> brand,
                                                       std::optional<std::string_view> product,
                                                       MaybeInt led_count, MaybeInt lc);
};

}  // namespace lumora::wled
