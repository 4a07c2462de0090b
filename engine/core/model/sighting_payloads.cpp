#include "engine/core/model/sighting_payloads.h"

#include <fmt/format.h>

#include <algorithm>
#include <boost/json/value.hpp>
#include <cctype>
#include <iterator>
#include <set>

#include "engine/core/model/device_text.h"

namespace lumora::core {
namespace {

using Rules = DeviceTextRules;

void Put(json::JsonWriter& w, std::string_view name, const MaybeText& v) {
  w.Key(name);
  v ? w.String(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, const MaybeInt& v) {
  w.Key(name);
  v ? w.Integer(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, const std::optional<bool>& v) {
  w.Key(name);
  v ? w.Bool(*v) : w.Null();
}
void Put(json::JsonWriter& w, std::string_view name, bool v) { w.Key(name).Bool(v); }
void Put(json::JsonWriter& w, std::string_view name, const MaybeTexts& v) {
  w.Key(name);
  if (!v) {
    w.Null();
    return;
  }
  w.BeginArray();
  for (const std::string& text : *v) w.String(text);
  w.EndArray();
}

void Begin(json::JsonWriter& w, std::string_view format) {
  w.BeginObject();
  w.Key("format").String(format);
}

bool AsciiAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

template <class T>
std::shared_ptr<const T> Shared(T payload) {
  return std::make_shared<const T>(std::move(payload));
}

}  // namespace

std::string PayloadForms::Hex(std::int32_t value) {
  return fmt::format("{:04X}", static_cast<std::uint32_t>(value));
}

MaybeTexts PayloadForms::UsagePages(const std::optional<std::vector<std::int32_t>>& pages) {
  if (!pages) return std::nullopt;
  const std::set<std::int32_t> distinct(pages->begin(), pages->end());
  std::vector<std::string> out;
  for (const std::int32_t page : distinct) out.push_back(Hex(page));
  return out;
}

std::shared_ptr<const AmaranAdvertPayload> AmaranAdvertPayload::Create(
    std::optional<std::string_view> code) {
  if (!code || code->size() != 5 || !std::all_of(code->begin(), code->end(), AsciiAlnum)) {
    return nullptr;
  }
  AmaranAdvertPayload p;
  p.product_code = Upper(*code);
  return Shared(std::move(p));
}

void AmaranAdvertPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "product_code", product_code);
  w.EndObject();
}

MaybeTexts ElgatoAccessoryPayload::Features(const MaybeTexts& features) {
  if (!features) return std::nullopt;
  std::vector<std::string> out;
  for (const std::string& feature : *features) {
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
  if (!p.product_name && !p.hardware_board_type && !p.firmware_version &&
      !p.firmware_build_number && !p.features && !p.md && !p.pv && !p.dt) {
    return nullptr;
  }
  return Shared(std::move(p));
}

void ElgatoAccessoryPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "product_name", product_name);
  Put(w, "hardware_board_type", hardware_board_type);
  Put(w, "firmware_version", firmware_version);
  Put(w, "firmware_build_number", firmware_build_number);
  Put(w, "features", features);
  Put(w, "md", md);
  Put(w, "pv", pv);
  Put(w, "dt", dt);
  w.EndObject();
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
  return Shared(std::move(p));
}

void ElgatoUsbPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "vid", vid);
  Put(w, "pid", pid);
  Put(w, "usage_pages", usage_pages);
  Put(w, "product_name", product_name);
  Put(w, "hardware_board_type", hardware_board_type);
  Put(w, "firmware_version", firmware_version);
  Put(w, "firmware_build_number", firmware_build_number);
  Put(w, "features", features);
  w.EndObject();
}

std::shared_ptr<const GodoxAdvertPayload> GodoxAdvertPayload::Create(
    std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> firmware, MaybeInt pa) {
  if (!radio_id && firmware.empty() && !pa) return nullptr;
  GodoxAdvertPayload p;
  if (radio_id) p.radio_id = fmt::format("{:04X}", *radio_id);
  if (!firmware.empty()) {
    std::string hex;
    for (const std::uint8_t b : firmware) hex += fmt::format("{:02X}", b);
    p.firmware = std::move(hex);
  }
  p.pa = pa;
  return Shared(std::move(p));
}

std::shared_ptr<const GodoxAdvertPayload> GodoxAdvertPayload::FromManufacturerData(
    std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> data) {
  const std::span<const std::uint8_t> firmware =
      data.size() >= 17 ? data.subspan(14, 3) : std::span<const std::uint8_t>{};
  const MaybeInt pa = data.size() >= 18 ? MaybeInt(data[17]) : std::nullopt;
  return Create(radio_id, firmware, pa);
}

void GodoxAdvertPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "radio_id", radio_id);
  Put(w, "firmware", firmware);
  Put(w, "pa", pa);
  w.EndObject();
}

std::shared_ptr<const HaEntityPayload> HaEntityPayload::Create(
    const MaybeTexts& supported_color_modes, MaybeInt min_kelvin, MaybeInt max_kelvin,
    std::optional<std::string_view> sw_version, std::optional<HaVersion> ha_version) {
  static constexpr std::string_view kModes[] = {
      "onoff", "brightness", "color_temp", "hs", "xy", "rgb", "rgbw", "rgbww", "white", "unknown"};
  HaEntityPayload p;
  if (supported_color_modes) {
    std::vector<std::string> modes;
    for (const std::string& mode : *supported_color_modes) {
      if (std::find(std::begin(kModes), std::end(kModes), mode) != std::end(kModes)) {
        modes.push_back(mode);
      }
    }
    p.supported_color_modes = std::move(modes);
  }
  p.min_color_temp_kelvin = min_kelvin;
  p.max_color_temp_kelvin = max_kelvin;
  p.sw_version = Rules::Version(sw_version);
  if (ha_version) p.ha_version = fmt::format("{}.{}", ha_version->major, ha_version->minor);
  if (!p.supported_color_modes && !p.min_color_temp_kelvin && !p.max_color_temp_kelvin &&
      !p.sw_version && !p.ha_version) {
    return nullptr;
  }
  return Shared(std::move(p));
}

void HaEntityPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "supported_color_modes", supported_color_modes);
  Put(w, "min_color_temp_kelvin", min_color_temp_kelvin);
  Put(w, "max_color_temp_kelvin", max_color_temp_kelvin);
  Put(w, "sw_version", sw_version);
  Put(w, "ha_version", ha_version);
  w.EndObject();
}

MaybeText SightingTextConverter::Read(const boost::json::value& value) {
  if (const boost::json::string* text = value.if_string()) return std::string(*text);
  return std::nullopt;
}

void SightingTextConverter::Write(json::JsonWriter& w, const MaybeText& text) {
  text ? w.String(*text) : w.Null();
}

std::shared_ptr<const HueDevicePayload> HueDevicePayload::Create(
    std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
    std::optional<std::string_view> product_name, std::optional<std::string_view> software_version,
    std::optional<std::string_view> gamut_type, std::optional<HueMirekSchemaPayload> mirek_schema,
    bool has_dimming, bool has_color_temperature, bool has_color, bool has_gamut) {
  HueDevicePayload p;
  p.model_id = Rules::DeviceText(model_id);
  p.product_archetype = Rules::DeviceText(product_archetype);
  p.product_name = Rules::DeviceText(product_name);
  p.software_version = Rules::Version(software_version);
  p.gamut_type = Rules::DeviceText(gamut_type);
  p.mirek_schema = mirek_schema;
  p.has_dimming = has_dimming;
  p.has_color_temperature = has_color_temperature;
  p.has_color = has_color;
  p.has_gamut = has_gamut;
  return Shared(std::move(p));
}

void HueDevicePayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "model_id", model_id);
  Put(w, "product_archetype", product_archetype);
  Put(w, "product_name", product_name);
  Put(w, "software_version", software_version);
  Put(w, "gamut_type", gamut_type);
  w.Key("mirek_schema");
  if (mirek_schema) {
    w.BeginObject();
    w.Key("mirek_minimum").Integer(mirek_schema->mirek_minimum);
    w.Key("mirek_maximum").Integer(mirek_schema->mirek_maximum);
    w.EndObject();
  } else {
    w.Null();
  }
  Put(w, "has_dimming", has_dimming);
  Put(w, "has_color_temperature", has_color_temperature);
  Put(w, "has_color", has_color);
  Put(w, "has_gamut", has_gamut);
  w.EndObject();
}

std::shared_ptr<const LitraHidPayload> LitraHidPayload::Create(std::int32_t vendor_id,
                                                               std::int32_t product_id,
                                                               MaybeInt output_report_length) {
  LitraHidPayload p;
  p.vid = PayloadForms::Hex(vendor_id);
  p.pid = PayloadForms::Hex(product_id);
  if (output_report_length && *output_report_length > 0) p.out_len = output_report_length;
  return Shared(std::move(p));
}

void LitraHidPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "vid", vid);
  Put(w, "pid", pid);
  Put(w, "out_len", out_len);
  w.EndObject();
}

std::shared_ptr<const NeewerAdvertPayload> NeewerAdvertPayload::Create(
    std::optional<std::string_view> advertised_name, std::optional<std::string_view> model_name,
    MaybeInt light_type) {
  NeewerAdvertPayload p;
  if (model_name) {
    p.name = std::string(*model_name);
  } else if (advertised_name) {
    p.name = Rules::Find(DevicePattern::ProductCode, *advertised_name);
  }
  p.light_type = light_type;
  if (!p.name && !p.light_type) return nullptr;
  return Shared(std::move(p));
}

void NeewerAdvertPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "name", name);
  Put(w, "light_type", light_type);
  w.EndObject();
}

std::shared_ptr<const RazerTxtPayload> RazerTxtPayload::Create(
    std::optional<std::string_view> product_type, std::optional<std::string_view> pid) {
  RazerTxtPayload p;
  if (product_type && Rules::Matches(DevicePattern::ProductTypeShape, *product_type)) {
    p.product_type = std::string(*product_type);
  }
  if (pid && Rules::Matches(DevicePattern::PidShape, *pid)) p.pid = Upper(*pid);
  if (!p.product_type && !p.pid) return nullptr;
  return Shared(std::move(p));
}

void RazerTxtPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "product_type", product_type);
  Put(w, "pid", pid);
  w.EndObject();
}

std::shared_ptr<const TuyaDpsPayload> TuyaDpsPayload::Create(
    std::optional<std::string_view> version,
    const std::optional<std::vector<std::pair<std::string, std::string>>>& dps,
    std::optional<std::string_view> product_key, std::optional<std::string_view> category,
    std::optional<bool> hub) {
  static constexpr std::string_view kTypes[] = {"bool", "int", "string", "null"};
  TuyaDpsPayload p;
  if (version && version->size() == 3 && std::isdigit(static_cast<unsigned char>((*version)[0])) &&
      (*version)[1] == '.' && std::isdigit(static_cast<unsigned char>((*version)[2]))) {
    p.version = std::string(*version);
  }
  if (dps) {
    std::map<std::int32_t, std::string> kept;
    for (const auto& [id, type] : *dps) {
      if (id.empty() || id.size() > 3) continue;
      if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        continue;
      }
      const int number = std::stoi(id);
      if (number < 1 || number > 255) continue;
      if (std::find(std::begin(kTypes), std::end(kTypes), type) == std::end(kTypes)) continue;
      kept[number] = type;
    }
    while (kept.size() > kMaxDps) kept.erase(std::prev(kept.end()));
    p.dps = std::move(kept);
  }
  if (product_key && product_key->size() >= 8 && product_key->size() <= 20 &&
      std::all_of(product_key->begin(), product_key->end(), AsciiAlnum)) {
    p.product_key = Rules::DeviceText(product_key);
  }
  if (category && !category->empty() && category->size() <= 16 &&
      std::all_of(category->begin(), category->end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
      })) {
    p.category = Rules::DeviceText(category);
  }
  p.hub = hub;
  if (!p.version && !p.dps && !p.product_key && !p.category && !p.hub) return nullptr;
  return Shared(std::move(p));
}

void TuyaDpsPayload::Write(json::JsonWriter& w) const {
  Begin(w, kFormat);
  Put(w, "version", version);
  w.Key("dps");
  if (dps) {
    w.BeginObject();
    for (const auto& [id, type] : *dps) w.Key(std::to_string(id)).String(type);
    w.EndObject();
  } else {
    w.Null();
  }
  Put(w, "product_key", product_key);
  Put(w, "category", category);
  Put(w, "hub", hub);
  w.EndObject();
}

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

}  // namespace lumora::core
