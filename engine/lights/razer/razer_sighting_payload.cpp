/*
 * Builds the sighting record from two optional texts, keeping each only if it matches its pattern,
 * and gives null when neither is kept.
 */
#include "engine/lights/razer/razer_sighting_payload.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::razer {
namespace {

using Rules = core::DeviceTextRules;
using core::DevicePattern;
using namespace core::payload;

}  // namespace

std::shared_ptr<const RazerTxtSightingPayload> RazerTxtSightingPayload::Create(
    std::optional<std::string_view> product_type, std::optional<std::string_view> pid) {
  RazerTxtSightingPayload p;
  if (product_type && Rules::Matches(DevicePattern::ProductTypeShape, *product_type)) {
    p.product_type = std::string(*product_type);
  }
  // The shape is checked on the text as received; "0a1b" passes and is stored as "0A1B".
  if (pid && Rules::Matches(DevicePattern::PidShape, *pid)) p.pid = Upper(*pid);
  return SharedUnlessEmpty(std::move(p));
}

}  // namespace lumora::razer
