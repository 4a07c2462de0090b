// libFuzzer target for the JSON bodies an Elgato light answers over HTTP (and over USB): the
// lights message and the accessory info. What reads must write and read back equal; the raw
// "features" as JSON values, where a number need only come back as the same number: the writer
// gives 80.0 as 80, which reads as an integer, and the reader rounds long decimals.
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <string>

#include <boost/json.hpp>

#include "engine/base/json/json_error.h"
#include "engine/lights/elgato/elgato_records.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

bool SameJson(const boost::json::value& a, const boost::json::value& b) {
  if (a.is_number() && b.is_number()) {
    const double x = a.to_number<double>();
    const double y = b.to_number<double>();
    return x == y || std::fabs(x - y) <= 1e-12 * std::fmax(std::fabs(x), std::fabs(y));
  }
  if (a.is_object() && b.is_object()) {
    const auto& p = a.get_object();
    const auto& q = b.get_object();
    if (p.size() != q.size()) return false;
    for (const auto& [key, value] : p) {
      const boost::json::value* other = q.if_contains(key);
      if (other == nullptr || !SameJson(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array() && b.is_array()) {
    const auto& p = a.get_array();
    const auto& q = b.get_array();
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (!SameJson(p[i], q[i])) return false;
    }
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumora::elgato;
  using lumora::fuzz::Check;
  const std::string_view text = lumora::fuzz::AsText(data, size);
  try {
    const LightsMessage message = ElgatoJsonContext::ReadLightsMessage(text);
    Check(ElgatoJsonContext::ReadLightsMessage(ElgatoJsonContext::Serialize(message)) == message);
  } catch (const lumora::json::JsonError&) {
  }
  try {
    if (const auto info = ElgatoJsonContext::ReadAccessoryInfo(text)) {
      auto again = ElgatoJsonContext::ReadAccessoryInfo(ElgatoJsonContext::Serialize(*info));
      Check(again && again->Features.has_value() == info->Features.has_value());
      if (info->Features) Check(SameJson(*again->Features, *info->Features));
      again->Features = info->Features;
      Check(again == info);
    }
  } catch (const lumora::json::JsonError&) {
  }
  return 0;
}
