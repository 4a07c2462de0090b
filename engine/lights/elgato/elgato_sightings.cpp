#include "engine/lights/elgato/elgato_sightings.h"

#include <fmt/format.h>

namespace lumora::elgato {

namespace {

template <class T>
void Put(json::JsonWriter& w, std::string_view name, const std::optional<T>& v) {
  w.Key(name);
  if (!v) {
    w.Null();
  } else if constexpr (std::is_same_v<T, std::string>) {
    w.String(*v);
  } else {
    w.Integer(*v);
  }
}

void PutTexts(json::JsonWriter& w, std::string_view name,
              const std::optional<std::vector<std::string>>& v) {
  w.Key(name);
  if (!v) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const auto& s : *v) w.String(s);
  w.EndArray();
}

}  // namespace

std::string HexId(int value) { return fmt::format("{:04X}", value); }

std::shared_ptr<const ElgatoAccessoryPayload> ElgatoAccessoryPayload::Create(
    std::optional<std::string> product_name, std::optional<int> hardware_board_type,
    std::optional<std::string> firmware_version, std::optional<int> firmware_build_number,
    std::optional<std::vector<std::string>> features, std::optional<std::string> md,
    std::optional<std::string> pv, std::optional<int> dt) {
  if (!product_name && !hardware_board_type && !firmware_version && !firmware_build_number &&
      !features && !md && !pv && !dt) {
    return nullptr;
  }
  auto p = std::make_shared<ElgatoAccessoryPayload>();
  p->ProductName = std::move(product_name);
  p->HardwareBoardType = hardware_board_type;
  p->FirmwareVersion = std::move(firmware_version);
  p->FirmwareBuildNumber = firmware_build_number;
  if (features && features->size() > kMaxFeatures) features->resize(kMaxFeatures);
  p->Features = std::move(features);
  p->Md = std::move(md);
  p->Pv = std::move(pv);
  p->Dt = dt;
  return p;
}

void ElgatoAccessoryPayload::Write(json::JsonWriter& w) const {
  w.BeginObject();
  Put(w, "product_name", ProductName);
  Put(w, "hardware_board_type", HardwareBoardType);
  Put(w, "firmware_version", FirmwareVersion);
  Put(w, "firmware_build_number", FirmwareBuildNumber);
  PutTexts(w, "features", Features);
  Put(w, "md", Md);
  Put(w, "pv", Pv);
  Put(w, "dt", Dt);
  w.EndObject();
}

void ElgatoUsbPayload::Write(json::JsonWriter& w) const {
  w.BeginObject();
  w.Key("vid").String(HexId(VendorId));
  w.Key("pid").String(HexId(ProductId));
  w.Key("usage_pages");
  if (UsagePages) {
    w.BeginArray();
    for (int page : *UsagePages) w.Integer(page);
    w.EndArray();
  } else {
    w.Null();
  }
  Put(w, "product_name", ProductName);
  Put(w, "hardware_board_type", HardwareBoardType);
  Put(w, "firmware_version", FirmwareVersion);
  Put(w, "firmware_build_number", FirmwareBuildNumber);
  PutTexts(w, "features", Features);
  w.EndObject();
}

std::optional<std::vector<std::string>> ElgatoSightings::Features(
    const std::optional<AccessoryInfo>& info) {
  if (!info || !info->Features || !info->Features->is_array()) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& element : info->Features->as_array()) {
    if (element.is_string()) names.emplace_back(element.as_string());
  }
  return names;
}

std::shared_ptr<const ElgatoAccessoryPayload> ElgatoSightings::Accessory(
    const ElgatoDevice& device, const std::optional<AccessoryInfo>& info) {
  return ElgatoAccessoryPayload::Create(
      info ? info->ProductName : std::nullopt, info ? info->HardwareBoardType : std::nullopt,
      info ? info->FirmwareVersion : std::nullopt, info ? info->FirmwareBuildNumber : std::nullopt,
      Features(info), device.AdvertisedModel, device.ProtocolVersion, device.BoardType);
}

std::shared_ptr<const ElgatoUsbPayload> ElgatoSightings::Usb(
    const std::optional<std::vector<std::uint32_t>>& usages,
    const std::optional<AccessoryInfo>& info) {
  auto p = std::make_shared<ElgatoUsbPayload>();
  p->VendorId = kUsbVendorId;
  p->ProductId = kUsbProductId;
  if (usages) {
    p->UsagePages.emplace();
    for (std::uint32_t usage : *usages) p->UsagePages->push_back(static_cast<int>(usage >> 16));
  }
  if (info) {
    p->ProductName = info->ProductName;
    p->HardwareBoardType = info->HardwareBoardType;
    p->FirmwareVersion = info->FirmwareVersion;
    p->FirmwareBuildNumber = info->FirmwareBuildNumber;
  }
  p->Features = Features(info);
  if (p->Features && p->Features->size() > ElgatoAccessoryPayload::kMaxFeatures) {
    p->Features->resize(ElgatoAccessoryPayload::kMaxFeatures);
  }
  return p;
}

}  // namespace lumora::elgato
