#include "engine/lights/hue/hue_records.h"

#include <cmath>

#include "engine/base/json/fields_form.h"
#include "engine/core/model/sighting_payloads.h"

namespace lumora::json {

using namespace lumora::hue;  // NOLINT(google-build-using-namespace): the forms of the records

constexpr auto kErrorFields = [](auto& r, auto&& visit) { visit("description", r.Description); };
constexpr auto kRefFields = [](auto& r, auto&& visit) {
  visit(Omittable{"rid"}, r.Rid);
  visit(Omittable{"rtype"}, r.Rtype);
};
constexpr auto kMetadataFields = [](auto& r, auto&& visit) {
  visit(Omittable{"name"}, r.Name);
  visit(Omittable{"archetype"}, r.Archetype);
};
constexpr auto kOnFields = [](auto& r, auto&& visit) { visit("on", r.On); };
constexpr auto kDimmingFields = [](auto& r, auto&& visit) {
  visit(Omittable{"brightness"}, r.Brightness);
  visit(Omittable{"min_dim_level"}, r.MinDimLevel);
};
constexpr auto kSchemaFields = [](auto& r, auto&& visit) {
  visit("mirek_minimum", r.MirekMinimum);
  visit("mirek_maximum", r.MirekMaximum);
};
constexpr auto kColourTemperatureFields = [](auto& r, auto&& visit) {
  visit(Omittable{"mirek"}, r.Mirek);
  visit(Omittable{"mirek_valid"}, r.MirekValid);
  visit(Omittable{"mirek_schema"}, r.MirekSchema);
};
constexpr auto kXyFields = [](auto& r, auto&& visit) {
  visit("x", r.X);
  visit("y", r.Y);
};
constexpr auto kGamutFields = [](auto& r, auto&& visit) {
  visit(Omittable{"red"}, r.Red);
  visit(Omittable{"green"}, r.Green);
  visit(Omittable{"blue"}, r.Blue);
};
constexpr auto kColourFields = [](auto& r, auto&& visit) {
  visit(Omittable{"xy"}, r.Xy);
  visit(Omittable{"gamut"}, r.Gamut);
  visit(Omittable{"gamut_type"}, r.GamutType);
};
constexpr auto kLightFields = [](auto& r, auto&& visit) {
  visit(Omittable{"id"}, r.Id);
  visit(Omittable{"type"}, r.Type);
  visit(Omittable{"owner"}, r.Owner);
  visit(Omittable{"metadata"}, r.Metadata);
  visit(Omittable{"on"}, r.On);
  visit(Omittable{"dimming"}, r.Dimming);
  visit(Omittable{"color_temperature"}, r.ColourTemperature);
  visit(Omittable{"color"}, r.Colour);
};
// The software version is read by the lenient sighting converter (below), after these.
constexpr auto kProductFields = [](auto& r, auto&& visit) {
  visit(Omittable{"model_id"}, r.ModelId);
  visit(Omittable{"product_name"}, r.ProductName);
  visit(Omittable{"product_archetype"}, r.ProductArchetype);
};
constexpr auto kDeviceFields = [](auto& r, auto&& visit) {
  visit(Omittable{"id"}, r.Id);
  visit(Omittable{"product_data"}, r.ProductData);
  visit(Omittable{"services"}, r.Services);
};
constexpr auto kZigbeeFields = [](auto& r, auto&& visit) {
  visit(Omittable{"id"}, r.Id);
  visit(Omittable{"type"}, r.Type);
  visit(Omittable{"owner"}, r.Owner);
  visit(Omittable{"status"}, r.Status);
  visit(Omittable{"mac_address"}, r.MacAddress);
};
constexpr auto kEventFields = [](auto& r, auto&& visit) {
  visit(Omittable{"type"}, r.Type);
  visit("data", r.Data);
};
constexpr auto kMirekUpdateFields = [](auto& r, auto&& visit) { visit("mirek", r.Mirek); };
constexpr auto kXyUpdateFields = [](auto& r, auto&& visit) { visit("xy", r.Xy); };
constexpr auto kDynamicsFields = [](auto& r, auto&& visit) { visit("duration", r.Duration); };
constexpr auto kUpdateFields = [](auto& r, auto&& visit) {
  visit(Omittable{"on"}, r.On);
  visit(Omittable{"dimming"}, r.Dimming);
  visit(Omittable{"color_temperature"}, r.ColourTemperature);
  visit(Omittable{"color"}, r.Colour);
  visit("dynamics", r.Dynamics);
};

constexpr auto kConfigFields = [](auto& r, auto&& visit) {
  visit(Omittable{"name"}, r.Name);
  visit(Omittable{"bridgeid"}, r.BridgeId);
  visit(Omittable{"modelid"}, r.ModelId);
  visit(Omittable{"swversion"}, r.SwVersion);
};
constexpr auto kRegisterRequestFields = [](auto& r, auto&& visit) {
  visit("devicetype", r.DeviceType);
  visit("generateclientkey", r.GenerateClientKey);
};
constexpr auto kRegisterSuccessFields = [](auto& r, auto&& visit) {
  visit(Omittable{"username"}, r.Username);
  visit(Omittable{"clientkey"}, r.ClientKey);
};
constexpr auto kRegisterErrorFields = [](auto& r, auto&& visit) {
  visit("type", r.Type);
  visit(Omittable{"description"}, r.Description);
};
constexpr auto kRegisterResultFields = [](auto& r, auto&& visit) {
  visit(Omittable{"success"}, r.Success);
  visit(Omittable{"error"}, r.Error);
};
constexpr auto kCloudBridgeFields = [](auto& r, auto&& visit) {
  visit(Omittable{"id"}, r.Id);
  visit(Omittable{"internalipaddress"}, r.InternalIpAddress);
};

// Each record's form over its list.
#define LUMORA_HUE_FORM(Type, fields) \
  template <>                         \
  struct JsonForm<Type> : FieldsForm<Type, decltype(fields)> {};

LUMORA_HUE_FORM(HueError, kErrorFields)
LUMORA_HUE_FORM(HueResourceRef, kRefFields)
LUMORA_HUE_FORM(HueMetadata, kMetadataFields)
LUMORA_HUE_FORM(HueOn, kOnFields)
LUMORA_HUE_FORM(HueDimming, kDimmingFields)
LUMORA_HUE_FORM(HueMirekSchema, kSchemaFields)
LUMORA_HUE_FORM(HueColourTemperature, kColourTemperatureFields)
LUMORA_HUE_FORM(HueXy, kXyFields)
LUMORA_HUE_FORM(HueGamutJson, kGamutFields)
LUMORA_HUE_FORM(HueColourJson, kColourFields)
LUMORA_HUE_FORM(HueLightResource, kLightFields)

// Some bridges report a number or an object as a device's software version; that must not cost the
// whole device record.
template <>
struct JsonForm<HueProductData> {
  static void Write(JsonWriter& w, const HueProductData& v) {
    w.BeginObject();
    kProductFields(
        v, [&](const auto& name, const auto& member) { detail::WriteField(w, name, member); });
    if (v.SoftwareVersion) {
      w.Key("software_version");
      core::SightingTextConverter::Write(w, v.SoftwareVersion);
    }
    w.EndObject();
  }
  static HueProductData Read(const boost::json::value& v, std::string_view what) {
    auto r = ReadFields<HueProductData>(v, what, kProductFields);
    if (const boost::json::value* version = ObjectReader(v, what).Find("software_version"))
      r.SoftwareVersion = core::SightingTextConverter::Read(*version);
    return r;
  }
};
LUMORA_HUE_FORM(HueDeviceResource, kDeviceFields)
LUMORA_HUE_FORM(HueZigbeeConnectivity, kZigbeeFields)
LUMORA_HUE_FORM(HueEvent, kEventFields)
LUMORA_HUE_FORM(HueMirekUpdate, kMirekUpdateFields)
LUMORA_HUE_FORM(HueXyUpdate, kXyUpdateFields)
LUMORA_HUE_FORM(HueDynamics, kDynamicsFields)
LUMORA_HUE_FORM(HueLightUpdate, kUpdateFields)
LUMORA_HUE_FORM(HueBridgeConfig, kConfigFields)
LUMORA_HUE_FORM(HueRegisterRequest, kRegisterRequestFields)
LUMORA_HUE_FORM(HueRegisterSuccess, kRegisterSuccessFields)
LUMORA_HUE_FORM(HueRegisterError, kRegisterErrorFields)
LUMORA_HUE_FORM(HueRegisterResult, kRegisterResultFields)
LUMORA_HUE_FORM(HueCloudBridge, kCloudBridgeFields)

#undef LUMORA_HUE_FORM

template <class T>
struct JsonForm<HueResponse<T>> {
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"errors"}, r.Errors);
    visit(Omittable{"data"}, r.Data);
  };
  static void Write(JsonWriter& w, const HueResponse<T>& v) { WriteFields(w, v, kFields); }
  static HueResponse<T> Read(const boost::json::value& v, std::string_view what) {
    return ReadFields<HueResponse<T>>(v, what, kFields);
  }
};

}  // namespace lumora::json

namespace lumora::hue {

namespace {

template <class T>
std::vector<T> DataOf(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  if (root.is_null()) return {};
  return json::ReadJson<HueResponse<T>>(root, "reply").Data.value_or(std::vector<T>{});
}

}  // namespace

double RoundHalfEven(double value, int decimals) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e16) return value;
  const double scale = std::pow(10.0, decimals);
  // nearbyint rounds a tie to even under the default rounding mode.
  return std::nearbyint(value * scale) / scale;
}

std::vector<HueLightResource> HueJsonContext::ReadLights(std::string_view text) {
  return DataOf<HueLightResource>(text);
}

std::vector<HueDeviceResource> HueJsonContext::ReadDevices(std::string_view text) {
  return DataOf<HueDeviceResource>(text);
}

std::vector<HueZigbeeConnectivity> HueJsonContext::ReadZigbeeConnectivity(std::string_view text) {
  return DataOf<HueZigbeeConnectivity>(text);
}

std::optional<std::vector<HueEvent>> HueJsonContext::ReadEvents(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  if (root.is_null()) return std::nullopt;
  return json::ReadJson<std::vector<HueEvent>>(root, "events");
}

HueLightResource HueJsonContext::ReadLight(const boost::json::value& value) {
  return json::ReadJson<HueLightResource>(value, "light");
}

HueZigbeeConnectivity HueJsonContext::ReadConnectivity(const boost::json::value& value) {
  return json::ReadJson<HueZigbeeConnectivity>(value, "zigbee_connectivity");
}

std::string HueJsonContext::Serialize(const HueLightUpdate& update) { return json::ToJson(update); }

std::optional<HueBridgeConfig> HueJsonContext::ReadConfig(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  if (root.is_null()) return std::nullopt;
  return json::ReadJson<HueBridgeConfig>(root, "config");
}

std::string HueJsonContext::Serialize(const HueRegisterRequest& request) {
  return json::ToJson(request);
}

std::vector<HueRegisterResult> HueJsonContext::ReadRegisterResults(std::string_view text) {
  return json::FromJson<std::vector<HueRegisterResult>>(text);
}

std::vector<HueCloudBridge> HueJsonContext::ReadCloudBridges(std::string_view text) {
  return json::FromJson<std::vector<HueCloudBridge>>(text);
}

}  // namespace lumora::hue
