// The payload records a sighting may carry, one per kind of device report. Create keeps only
// values of known, harmless shapes (the device-text, version and identifier rules, fixed-form
// hexadecimal, filtered and bounded lists) and answers none when nothing useful is left. Every
// record is written as one object: "format" first, then every member in its order, null when
// absent, so that the same device always gives the same bytes (and the same fingerprint).
#pragma once

#include <boost/json/fwd.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/light_sightings.h"

namespace lumora::core {

using MaybeText = std::optional<std::string>;
using MaybeInt = std::optional<std::int32_t>;
using MaybeTexts = std::optional<std::vector<std::string>>;

// The shared forms of every payload.
struct PayloadForms {
  // At least four upper-case hexadecimal digits: 4057 gives "0FD9", -1 "FFFFFFFF".
  static std::string Hex(std::int32_t value);
  // The distinct values in ascending order, each through Hex; none when none.
  static MaybeTexts UsagePages(const std::optional<std::vector<std::int32_t>>& pages);
};

// A device value that should be a text but may not be: a JSON string reads as its text, any other
// value (number, object, array, null) as absent, so one odd member does not fail the whole reply.
struct SightingTextConverter {
  static MaybeText Read(const boost::json::value& value);
  // A text as a JSON string, absent as null.
  static void Write(json::JsonWriter& w, const MaybeText& text);
};

struct AmaranAdvertPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "amaran.advert";
  MaybeText product_code;

  static std::shared_ptr<const AmaranAdvertPayload> Create(std::optional<std::string_view> code);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const AmaranAdvertPayload& a, const AmaranAdvertPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct ElgatoAccessoryPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "elgato.accessory";
  static constexpr std::size_t kMaxFeatures = 16;
  MaybeText product_name;
  MaybeInt hardware_board_type;
  MaybeText firmware_version;
  MaybeInt firmware_build_number;
  MaybeTexts features;
  MaybeText md;
  MaybeText pv;
  MaybeInt dt;

  // None when all eight are absent (an empty feature list is present).
  static std::shared_ptr<const ElgatoAccessoryPayload> Create(
      std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
      std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
      const MaybeTexts& features, std::optional<std::string_view> md,
      std::optional<std::string_view> pv, MaybeInt dt);
  // Each through the device-text rule, empties dropped, the first 16 kept.
  static MaybeTexts Features(const MaybeTexts& features);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const ElgatoAccessoryPayload& a, const ElgatoAccessoryPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct ElgatoUsbPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "elgato.usb";
  MaybeText vid;
  MaybeText pid;
  MaybeTexts usage_pages;
  MaybeText product_name;
  MaybeInt hardware_board_type;
  MaybeText firmware_version;
  MaybeInt firmware_build_number;
  MaybeTexts features;

  static std::shared_ptr<const ElgatoUsbPayload> Create(
      std::int32_t vendor_id, std::int32_t product_id,
      const std::optional<std::vector<std::int32_t>>& usage_pages,
      std::optional<std::string_view> product_name, MaybeInt hardware_board_type,
      std::optional<std::string_view> firmware_version, MaybeInt firmware_build_number,
      const MaybeTexts& features);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const ElgatoUsbPayload& a, const ElgatoUsbPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct GodoxAdvertPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "godox.advert";
  MaybeText radio_id;
  MaybeText firmware;
  MaybeInt pa;

  static std::shared_ptr<const GodoxAdvertPayload> Create(std::optional<std::uint16_t> radio_id,
                                                          std::span<const std::uint8_t> firmware,
                                                          MaybeInt pa);
  // Firmware from bytes 14 to 16 of at least 17, pa from byte 17 of at least 18.
  static std::shared_ptr<const GodoxAdvertPayload> FromManufacturerData(
      std::optional<std::uint16_t> radio_id, std::span<const std::uint8_t> data);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const GodoxAdvertPayload& a, const GodoxAdvertPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct HaVersion {
  std::int32_t major = 0;
  std::int32_t minor = 0;
};

struct HaEntityPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "ha.entity";
  MaybeTexts supported_color_modes;
  MaybeInt min_color_temp_kelvin;
  MaybeInt max_color_temp_kelvin;
  MaybeText sw_version;
  MaybeText ha_version;

  static std::shared_ptr<const HaEntityPayload> Create(const MaybeTexts& supported_color_modes,
                                                       MaybeInt min_kelvin, MaybeInt max_kelvin,
                                                       std::optional<std::string_view> sw_version,
                                                       std::optional<HaVersion> ha_version);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const HaEntityPayload& a, const HaEntityPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct HueMirekSchemaPayload {
  std::int32_t mirek_minimum = 0;
  std::int32_t mirek_maximum = 0;
  friend bool operator==(const HueMirekSchemaPayload&, const HueMirekSchemaPayload&) = default;
};

struct HueDevicePayload final : SightingPayload {
  static constexpr std::string_view kFormat = "hue.device";
  MaybeText model_id;
  MaybeText product_archetype;
  MaybeText product_name;
  MaybeText software_version;
  MaybeText gamut_type;
  std::optional<HueMirekSchemaPayload> mirek_schema;
  bool has_dimming = false;
  bool has_color_temperature = false;
  bool has_color = false;
  bool has_gamut = false;

  static std::shared_ptr<const HueDevicePayload> Create(
      std::optional<std::string_view> model_id, std::optional<std::string_view> product_archetype,
      std::optional<std::string_view> product_name,
      std::optional<std::string_view> software_version, std::optional<std::string_view> gamut_type,
      std::optional<HueMirekSchemaPayload> mirek_schema, bool has_dimming,
      bool has_color_temperature, bool has_color, bool has_gamut);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const HueDevicePayload& a, const HueDevicePayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct LitraHidPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "litra.hid";
  MaybeText vid;
  MaybeText pid;
  MaybeInt out_len;

  static std::shared_ptr<const LitraHidPayload> Create(std::int32_t vendor_id,
                                                       std::int32_t product_id,
                                                       MaybeInt output_report_length);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const LitraHidPayload& a, const LitraHidPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct NeewerAdvertPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "neewer.advert";
  MaybeText name;
  MaybeInt light_type;

  static std::shared_ptr<const NeewerAdvertPayload> Create(
      std::optional<std::string_view> advertised_name, std::optional<std::string_view> model_name,
      MaybeInt light_type);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const NeewerAdvertPayload& a, const NeewerAdvertPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct RazerTxtPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "razer.txt";
  MaybeText product_type;
  MaybeText pid;

  static std::shared_ptr<const RazerTxtPayload> Create(std::optional<std::string_view> product_type,
                                                       std::optional<std::string_view> pid);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const RazerTxtPayload& a, const RazerTxtPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct TuyaDpsPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "tuya.dps";
  static constexpr std::size_t kMaxDps = 64;
  MaybeText version;
  std::optional<std::map<std::int32_t, std::string>> dps;  // id number to type name
  MaybeText product_key;
  MaybeText category;
  std::optional<bool> hub;

  // Data points as (id text, type name), never their values.
  static std::shared_ptr<const TuyaDpsPayload> Create(
      std::optional<std::string_view> version,
      const std::optional<std::vector<std::pair<std::string, std::string>>>& dps,
      std::optional<std::string_view> product_key, std::optional<std::string_view> category,
      std::optional<bool> hub);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const TuyaDpsPayload& a, const TuyaDpsPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

struct WledLedsPayload {
  MaybeInt count;
  MaybeInt lc;
  friend bool operator==(const WledLedsPayload&, const WledLedsPayload&) = default;
};

struct WledInfoPayload final : SightingPayload {
  static constexpr std::string_view kFormat = "wled.info";
  MaybeText ver;
  MaybeText arch;
  MaybeText brand;
  MaybeText product;
  std::optional<WledLedsPayload> leds;

  static std::shared_ptr<const WledInfoPayload> Create(std::optional<std::string_view> version,
                                                       std::optional<std::string_view> arch,
                                                       std::optional<std::string_view> brand,
                                                       std::optional<std::string_view> product,
                                                       MaybeInt led_count, MaybeInt lc);
  void Write(json::JsonWriter& w) const override;
  // Every member is written, so equal bytes are equal values.
  friend bool operator==(const WledInfoPayload& a, const WledInfoPayload& b) {
    return a.ToJson() == b.ToJson();
  }
};

}  // namespace lumora::core
