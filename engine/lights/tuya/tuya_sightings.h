// What the Tuya driver reports to telemetry about devices it could not serve: the "tuya.dps"
// payload (protocol version, data-point ids with the kind of each value, never the values) and
// the sink the driver reports through. The facade's factory connects the sink to the engine's
// sightings collector; a driver given none reports nothing.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/json/json_writer.h"
#include "engine/lights/tuya/tuya_dp_value.h"

namespace lumora::tuya {

class TuyaDpsPayload {
 public:
  static constexpr std::size_t kMaxDps = 64;

  // None when nothing is left and `hub` is not set.
  static std::optional<TuyaDpsPayload> Create(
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
  void Write(json::JsonWriter& writer) const;
  std::string ToJson() const;
  friend bool operator==(const TuyaDpsPayload&, const TuyaDpsPayload&) = default;

 private:
  std::optional<std::string> version_;
  std::optional<std::vector<std::pair<int, std::string>>> dps_;
  std::optional<std::string> product_key_;
  std::optional<std::string> category_;
  std::optional<bool> hub_;
};

// One report; the brand is always Smart Life and the model always none.
struct TuyaSighting {
  enum class Kind : int { Unsupported = 0, Failed = 1, Limited = 2 };
  enum class Stage : int {
    Discovery = 0,
    Pairing = 1,
    Connect = 2,
    Configure = 3,
    Refresh = 4,
    Write = 5
  };
  Kind kind = Kind::Failed;
  Stage stage = Stage::Connect;
  std::optional<TuyaDpsPayload> payload;
  std::exception_ptr failure;
};

using TuyaSightingSink = std::function<void(const TuyaSighting&)>;

struct TuyaSightings {
  static std::optional<TuyaDpsPayload> Payload(std::optional<std::string> announced_version,
                                               const TuyaDpMap* dps,
                                               std::optional<std::string> product_key = {},
                                               std::optional<std::string> category = {});
  // "bool", "int", "string" or "null".
  static std::string TypeOf(const TuyaDpValue& value);
};

}  // namespace lumora::tuya
