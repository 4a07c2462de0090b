// The JSON bodies of the commands the system sends (query, set, heartbeat) and the reading of
// the data points that a light's JSON carries. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lights/tuya/tuya_bytes.h"
#include "engine/lights/tuya/tuya_dp_value.h"
#include "engine/lights/tuya/tuya_version.h"

namespace lumora::tuya {

struct TuyaRequest {
  std::uint32_t Command = 0;
  Bytes Body;  // UTF-8 JSON
};

struct TuyaCommands {
  // `time` is the Unix time in whole seconds. With ids, the explicit form (command 13).
  static TuyaRequest Query(TuyaVersion version, std::string_view dev_id, std::int64_t time,
                           const std::vector<std::string>* dp_ids = nullptr);
  static TuyaRequest Set(TuyaVersion version, std::string_view dev_id, std::int64_t time,
                         const TuyaDpMap& dps);
  static TuyaRequest Heartbeat(std::string_view dev_id);
  // The "dps" of the object, or of its "data" object; none when neither is an object.
  static std::optional<TuyaDpMap> ParseDps(std::optional<std::string_view> json);
  // The light refused a query form it does not take ("data unvalid", "data format error").
  static bool IsDevice22Refusal(std::optional<std::string_view> json);
};

}  // namespace lumora::tuya
