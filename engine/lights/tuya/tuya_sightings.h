// What the Tuya driver says about a device it could not serve in a sighting: the "tuya.dps"
// payload (protocol version, data-point ids with the kind of each value, never the values). The
// driver reports to the sightings collector it is handed (core::ILightSightings).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {

class TuyaDpsPayload final : public core::SightingPayload {
 public:
  static constexpr std::size_t kMaxDps = 64;

  // None when nothing is left and `hub` is not set.
  static std::shared_ptr<const TuyaDpsPayload> Create(
      std::optional<std::string> version,
      std::optional<std::vector<std::pair<std::string, std::string>>> dps,
      std::optional<std::string> product_key, std::optional<std::string> category,
      std::optional<bool> hub);

  const std::optional<std::string>& Version() const { return version_; }
  // Data-point number to value kind, ascending.
  const std::optional<std::vector<std::pair<int, std::string>>>& Dps() const { return dps_; }
  const std::optional<std::string>& ProductKey() const { return product_key_; }
  const std::optional<std::string>& Category() const { return category_; }
  const std::optional<bool>& Hub() const { return hub_; }

  // {"version": ..., "dps": {...}, "product_key": ..., "category": ..., "hub": ...}
  void Write(json::JsonWriter& writer) const override;
  friend bool operator==(const TuyaDpsPayload& a, const TuyaDpsPayload& b) {
    return a.version_ == b.version_ && a.dps_ == b.dps_ && a.product_key_ == b.product_key_ &&
           a.category_ == b.category_ && a.hub_ == b.hub_;
  }

 private:
  std::optional<std::string> version_;
  std::optional<std::vector<std::pair<int, std::string>>> dps_;
  std::optional<std::string> product_key_;
  std::optional<std::string> category_;
  std::optional<bool> hub_;
};

struct TuyaSightings {
  static std::shared_ptr<const TuyaDpsPayload> Payload(std::optional<std::string> announced_version,
                                                       const TuyaDpMap* dps,
                                                       std::optional<std::string> product_key = {},
                                                       std::optional<std::string> category = {});
  // "bool", "int", "string" or "null".
  static std::string TypeOf(const TuyaDpValue& value);
};

}  // namespace lumora::tuya
