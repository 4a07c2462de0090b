/*
 * Builds the immutable payload records for network and USB lights from raw values. Each Create
 * fills a local record, passing texts through the shared text rules and integers through
 * unchanged, then moves it into a shared pointer to const. Both use the same feature filter, so a
 * feature list looks alike in either record.
 */
#include "engine/lights/elgato/elgato_sighting_payloads.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/device_text.h"

namespace lumora::elgato {
namespace {

using Rules = core::DeviceTextRules;
using core::PayloadForms;

}  // namespace

// An absent list stays absent, while a list whose entries are all dropped comes back present and
// empty.
MaybeTexts ElgatoAccessoryPayload::Features(const MaybeTexts& features) {
  if (!features) return std::nullopt;
  std::vector<std::string> out;
  for (const std::string& feature : *features) {
    // The limit counts kept texts, not entries read: with one unusable entry among 17, the other
    // 16 all get in.
    if (out.size() == kMaxFeatures) break;
    if (auto text = Rules::DeviceText(feature)) out.push_back(std::move(*text));
  }
  return out;
}

std::shared_ptr<const ElgatoAccessoryPayload> ElgatoAccessoryPayload::Create(
    std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
    std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
    const MaybeTexts& features, std::optional<std::string_view> md,
    std::optional<std::string_view> pv, MaybeInt dt) {
  ElgatoAccessoryPayload p;
  p.product_name = Rules::DeviceText(product_name);
  p.hardware_board_type = hardware_board_type;
  p.firmware_version = Rules::Version(firmware_version);
  p.firmware_build_number = firmware_build_number;
  p.features = Features(features);
  p.md = Rules::DeviceText(md);
  p.pv = Rules::Version(pv);
  p.dt = dt;
  // Can return null, so callers must test the pointer before reading a field.
  return SharedUnlessEmpty(std::move(p));
}

std::shared_ptr<const ElgatoUsbPayload> ElgatoUsbPayload::Create(
    std::int32_t vendor_id, std::int32_t product_id,
    const std::optional<std::vector<std::int32_t>>& usage_pages,
    std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
    std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
    const MaybeTexts& features) {
  ElgatoUsbPayload p;
  p.vid = PayloadForms::Hex(vendor_id);
  p.pid = PayloadForms::Hex(product_id);
  p.usage_pages = PayloadForms::UsagePages(usage_pages);
  p.product_name = Rules::DeviceText(product_name);
  p.hardware_board_type = hardware_board_type;
  p.firmware_version = Rules::Version(firmware_version);
  p.firmware_build_number = firmware_build_number;
  p.features = ElgatoAccessoryPayload::Features(features);
  // The ids are required arguments, so this record is shared without the emptiness check that the
  // accessory record goes through.
  return Shared(std::move(p));
}

}  // namespace lumora::elgato
