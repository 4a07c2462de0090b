// The CLIP v2 records of a Hue bridge and HueJsonContext, the one place every Hue JSON text is read
// and written: exact member names, absent values left out, numbers only as numbers (integers only
// as integer literals), unknown members skipped, compact output in the listed member order.
#pragma once

#include <boost/json/value.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/fields_form.h"

namespace lumora::hue {

using json::Omittable;

struct HueError {
  std::string Description;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("description", r.Description);
  };
};

struct HueResourceRef {
  std::optional<std::string> Rid;
  std::optional<std::string> Rtype;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"rid"}, r.Rid);
    visit(Omittable{"rtype"}, r.Rtype);
  };
};

struct HueMetadata {
  std::optional<std::string> Name;
  std::optional<std::string> Archetype;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"name"}, r.Name);
    visit(Omittable{"archetype"}, r.Archetype);
  };
};

struct HueOn {
  bool On = false;
  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("on", r.On); };
};

struct HueDimming {
  std::optional<double> Brightness;  // percent
  std::optional<double> MinDimLevel;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"brightness"}, r.Brightness);
    visit(Omittable{"min_dim_level"}, r.MinDimLevel);
  };
};

struct HueMirekSchema {
  int MirekMinimum = 0;
  int MirekMaximum = 0;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("mirek_minimum", r.MirekMinimum);
    visit("mirek_maximum", r.MirekMaximum);
  };
};

struct HueColourTemperature {
  std::optional<int> Mirek;
  std::optional<bool> MirekValid;  // absent counts as true
  std::optional<HueMirekSchema> MirekSchema;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"mirek"}, r.Mirek);
    visit(Omittable{"mirek_valid"}, r.MirekValid);
    visit(Omittable{"mirek_schema"}, r.MirekSchema);
  };
};

struct HueXy {
  double X = 0;
  double Y = 0;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("x", r.X);
    visit("y", r.Y);
  };
};

struct HueGamutJson {
  std::optional<HueXy> Red;
  std::optional<HueXy> Green;
  std::optional<HueXy> Blue;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"red"}, r.Red);
    visit(Omittable{"green"}, r.Green);
    visit(Omittable{"blue"}, r.Blue);
  };
};

struct HueColourJson {
  std::optional<HueXy> Xy;
  std::optional<HueGamutJson> Gamut;
  std::optional<std::string> GamutType;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"xy"}, r.Xy);
    visit(Omittable{"gamut"}, r.Gamut);
    visit(Omittable{"gamut_type"}, r.GamutType);
  };
};

struct HueLightResource {
  std::optional<std::string> Id;
  std::optional<std::string> Type;
  std::optional<HueResourceRef> Owner;
  std::optional<HueMetadata> Metadata;
  std::optional<HueOn> On;
  std::optional<HueDimming> Dimming;
  std::optional<HueColourTemperature> ColourTemperature;
  std::optional<HueColourJson> Colour;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"id"}, r.Id);
    visit(Omittable{"type"}, r.Type);
    visit(Omittable{"owner"}, r.Owner);
    visit(Omittable{"metadata"}, r.Metadata);
    visit(Omittable{"on"}, r.On);
    visit(Omittable{"dimming"}, r.Dimming);
    visit(Omittable{"color_temperature"}, r.ColourTemperature);
    visit(Omittable{"color"}, r.Colour);
  };
};

struct HueProductData {
  std::optional<std::string> ModelId;
  std::optional<std::string> ProductName;
  std::optional<std::string> ProductArchetype;
  std::optional<std::string> SoftwareVersion;
  // Some bridges report a number or an object as a device's software version; that must not cost
  // the whole device record.
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"model_id"}, r.ModelId);
    visit(Omittable{"product_name"}, r.ProductName);
    visit(Omittable{"product_archetype"}, r.ProductArchetype);
    visit(json::TextOrAbsent{"software_version"}, r.SoftwareVersion);
  };
};

struct HueDeviceResource {
  std::optional<std::string> Id;
  std::optional<HueProductData> ProductData;
  std::optional<std::vector<HueResourceRef>> Services;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"id"}, r.Id);
    visit(Omittable{"product_data"}, r.ProductData);
    visit(Omittable{"services"}, r.Services);
  };
};

struct HueZigbeeConnectivity {
  std::optional<std::string> Id;
  std::optional<std::string> Type;
  std::optional<HueResourceRef> Owner;
  std::optional<std::string> Status;
  std::optional<std::string> MacAddress;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"id"}, r.Id);
    visit(Omittable{"type"}, r.Type);
    visit(Omittable{"owner"}, r.Owner);
    visit(Omittable{"status"}, r.Status);
    visit(Omittable{"mac_address"}, r.MacAddress);
  };
};

template <class T>
struct HueResponse {
  std::optional<std::vector<HueError>> Errors;
  std::optional<std::vector<T>> Data;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"errors"}, r.Errors);
    visit(Omittable{"data"}, r.Data);
  };
};

struct HueEvent {
  std::optional<std::string> Type;
  std::vector<boost::json::value> Data;  // each one resource object, read later by its "type"
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"type"}, r.Type);
    visit("data", r.Data);
  };
};

struct HueMirekUpdate {
  int Mirek = 0;
  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("mirek", r.Mirek); };
};

struct HueXyUpdate {
  HueXy Xy;
  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("xy", r.Xy); };
};

struct HueDynamics {
  int Duration = 100;  // milliseconds
  static constexpr auto kFields = [](auto& r, auto&& visit) { visit("duration", r.Duration); };
};

// The body of one light PUT.
struct HueLightUpdate {
  std::optional<HueOn> On;
  std::optional<HueDimming> Dimming;
  std::optional<HueMirekUpdate> ColourTemperature;
  std::optional<HueXyUpdate> Colour;
  HueDynamics Dynamics;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"on"}, r.On);
    visit(Omittable{"dimming"}, r.Dimming);
    visit(Omittable{"color_temperature"}, r.ColourTemperature);
    visit(Omittable{"color"}, r.Colour);
    visit("dynamics", r.Dynamics);
  };
};

// The bridge's unauthenticated configuration (GET "api/config").
struct HueBridgeConfig {
  std::optional<std::string> Name;
  std::optional<std::string> BridgeId;
  std::optional<std::string> ModelId;
  std::optional<std::string> SwVersion;  // decimal digits
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"name"}, r.Name);
    visit(Omittable{"bridgeid"}, r.BridgeId);
    visit(Omittable{"modelid"}, r.ModelId);
    visit(Omittable{"swversion"}, r.SwVersion);
  };
};

// The body of the registration POST to "api".
struct HueRegisterRequest {
  std::string DeviceType;
  bool GenerateClientKey = true;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("devicetype", r.DeviceType);
    visit("generateclientkey", r.GenerateClientKey);
  };
};

struct HueRegisterSuccess {
  std::optional<std::string> Username;  // the application key
  std::optional<std::string> ClientKey;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"username"}, r.Username);
    visit(Omittable{"clientkey"}, r.ClientKey);
  };
};

struct HueRegisterError {
  int Type = 0;  // 101: the link button has not been pressed
  std::optional<std::string> Description;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit("type", r.Type);
    visit(Omittable{"description"}, r.Description);
  };
};

struct HueRegisterResult {
  std::optional<HueRegisterSuccess> Success;
  std::optional<HueRegisterError> Error;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"success"}, r.Success);
    visit(Omittable{"error"}, r.Error);
  };
};

// One bridge of the cloud discovery reply.
struct HueCloudBridge {
  std::optional<std::string> Id;
  std::optional<std::string> InternalIpAddress;
  static constexpr auto kFields = [](auto& r, auto&& visit) {
    visit(Omittable{"id"}, r.Id);
    visit(Omittable{"internalipaddress"}, r.InternalIpAddress);
  };
};

// Rounds half to even at that many decimals; a magnitude of 1e16 or more stays as it is.
double RoundHalfEven(double value, int decimals);

struct HueJsonContext {
  // Each read throws json::JsonError when the document breaks the rules; nothing partial is kept.
  static std::vector<HueLightResource> ReadLights(std::string_view text);
  static std::vector<HueDeviceResource> ReadDevices(std::string_view text);
  static std::vector<HueZigbeeConnectivity> ReadZigbeeConnectivity(std::string_view text);
  // The joined data lines of one stream message; the literal null gives no list.
  static std::optional<std::vector<HueEvent>> ReadEvents(std::string_view text);
  // An element of an update event, from its parsed value.
  static HueLightResource ReadLight(const boost::json::value& value);
  static HueZigbeeConnectivity ReadConnectivity(const boost::json::value& value);
  static std::string Serialize(const HueLightUpdate& update);
  // The literal null gives none.
  static std::optional<HueBridgeConfig> ReadConfig(std::string_view text);
  static std::string Serialize(const HueRegisterRequest& request);
  // The literal null gives an empty list.
  static std::vector<HueRegisterResult> ReadRegisterResults(std::string_view text);
  static std::vector<HueCloudBridge> ReadCloudBridges(std::string_view text);
};

}  // namespace lumora::hue
