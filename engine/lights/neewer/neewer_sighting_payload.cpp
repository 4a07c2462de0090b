#include "engine/lights/neewer/neewer_sighting_payload.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/core/model/device_text.h"

namespace lumora::neewer {
namespace {

using Rules = core::DeviceTextRules;
using core::DevicePattern;

}  // namespace

std::shared_ptr<const NeewerAdvertSightingPayload> NeewerAdvertSightingPayload::Create(
    std::optional<std::string_view> advertised_name, std::optional<std::string_view> model_name,
    MaybeInt light_type) {
  NeewerAdvertSightingPayload p;
  if (model_name) {
    p.name = std::string(*model_name);
  } else if (advertised_name) {
    p.name = Rules::Find(DevicePattern::ProductCode, *advertised_name);
  }
  p.light_type = light_type;
  return SharedUnlessEmpty(std::move(p));
}

}  // namespace lumora::neewer
