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
#include "engine/lights/kit/record_fields.h"

namespace lumora::hue {

using json::Omittable;

struct HueError {
  std::string Description;
  LUMORA_NAMED_FIELDS(("description", Description));
};

struct HueResourceRef {
  std::optional<std::string> Rid;
  std::optional<std::string> Rtype;
  LUMORA_NAMED_FIELDS((Omittable{"rid"}, Rid), (Omittable{"rtype"}, Rtype));
};

struct HueMetadata {
  std::optional<std::string> Name;
  std::optional<std::string> Archetype;
  LUMORA_NAMED_FIELDS((Omittable{"name"}, Name), (Omittable{"archetype"}, Archetype));
};

struct HueOn {
  bool On = false;
  LUMORA_NAMED_FIELDS(("on", On));
};

struct HueDimming {
  std::optional<double> Brightness;  // percent
  std::optional<double> MinDimLevel;
  LUMORA_NAMED_FIELDS((Omittable{"brightness"}, Brightness),
                      (Omittable{"min_dim_level"}, MinDimLevel));
};

struct HueMirekSchema {
  int MirekMinimum = 0;
  int MirekMaximum = 0;
  LUMORA_NAMED_FIELDS(("mirek_minimum", MirekMinimum), ("mirek_maximum", MirekMaximum));
};

struct HueColourTemperature {
  std::optional<int> Mirek;
  std::optional<bool> MirekValid;  // absent counts as true
  std::optional<HueMirekSchema> MirekSchema;
  LUMORA_NAMED_FIELDS((Omittable{"mirek"}, Mirek), (Omittable{"mirek_valid"}, MirekValid),
                      (Omittable{"mirek_schema"}, MirekSchema));
};

struct HueXy {
  double X = 0;
  double Y = 0;
  LUMORA_NAMED_FIELDS(("x", X), ("y", Y));
};

struct HueGamutJson {
  std::optional<HueXy> Red;
  std::optional<HueXy> Green;
  std::optional<HueXy> Blue;
  LUMORA_NAMED_FIELDS((Omittable{"red"}, Red), (Omittable{"green"}, Green),
                      (Omittable{"blue"}, Blue));
};

struct HueColourJson {
  std::optional<HueXy> Xy;
  std::optional<HueGamutJson> Gamut;
  std::optional<std::string> GamutType;
  LUMORA_NAMED_FIELDS((Omittable{"xy"}, Xy), (Omittable{"gamut"}, Gamut),
                      (Omittable{"gamut_type"}, GamutType));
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
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"type"}, Type), (Omittable{"owner"}, Owner),
                      (Omittable{"metadata"}, Metadata), (Omittable{"on"}, On),
                      (Omittable{"dimming"}, Dimming),
                      (Omittable{"color_temperature"}, ColourTemperature),
                      (Omittable{"color"}, Colour));
};

struct HueProductData {
  std::optional<std::string> ModelId;
  std::optional<std::string> ProductName;
  std::optional<std::string> ProductArchetype;
  std::optional<std::string> SoftwareVersion;
  // Some bridges report a number or an object as a device's software version; that must not cost
  // the whole device record.
  LUMORA_NAMED_FIELDS((Omittable{"model_id"}, ModelId), (Omittable{"product_name"}, ProductName),
                      (Omittable{"product_archetype"}, ProductArchetype),
                      (json::TextOrAbsent{"software_version"}, SoftwareVersion));
};

struct HueDeviceResource {
  std::optional<std::string> Id;
  std::optional<HueProductData> ProductData;
  std::optional<std::vector<HueResourceRef>> Services;
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"product_data"}, ProductData),
                      (Omittable{"services"}, Services));
};

struct HueZigbeeConnectivity {
  std::optional<std::string> Id;
  std::optional<std::string> Type;
  std::optional<HueResourceRef> Owner;
  std::optional<std::string> Status;
  std::optional<std::string> MacAddress;
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"type"}, Type), (Omittable{"owner"}, Owner),
                      (Omittable{"status"}, Status), (Omittable{"mac_address"}, MacAddress));
};

template <class T>
struct HueResponse {
  std::optional<std::vector<HueError>> Errors;
  std::optional<std::vector<T>> Data;
  LUMORA_NAMED_FIELDS((Omittable{"errors"}, Errors), (Omittable{"data"}, Data));
};

struct HueEvent {
  std::optional<std::string> Type;
  std::vector<boost::json::value> Data;  // each one resource object, read later by its "type"
  LUMORA_NAMED_FIELDS((Omittable{"type"}, Type), ("data", Data));
};

struct HueMirekUpdate {
  int Mirek = 0;
  LUMORA_NAMED_FIELDS(("mirek", Mirek));
};

struct HueXyUpdate {
  HueXy Xy;
  LUMORA_NAMED_FIELDS(("xy", Xy));
};

struct HueDynamics {
  int Duration = 100;  // milliseconds
  LUMORA_NAMED_FIELDS(("duration", Duration));
};

// The body of one light PUT.
struct HueLightUpdate {
  std::optional<HueOn> On;
  std::optional<HueDimming> Dimming;
  std::optional<HueMirekUpdate> ColourTemperature;
  std::optional<HueXyUpdate> Colour;
  HueDynamics Dynamics;
  LUMORA_NAMED_FIELDS((Omittable{"on"}, On), (Omittable{"dimming"}, Dimming),
                      (Omittable{"color_temperature"}, ColourTemperature),
                      (Omittable{"color"}, Colour), ("dynamics", Dynamics));
};

// The bridge's unauthenticated configuration (GET "api/config").
struct HueBridgeConfig {
  std::optional<std::string> Name;
  std::optional<std::string> BridgeId;
  std::optional<std::string> ModelId;
  std::optional<std::string> SwVersion;  // decimal digits
  LUMORA_NAMED_FIELDS((Omittable{"name"}, Name), (Omittable{"bridgeid"}, BridgeId),
                      (Omittable{"modelid"}, ModelId), (Omittable{"swversion"}, SwVersion));
};

// The body of the registration POST to "api".
struct HueRegisterRequest {
  std::string DeviceType;
  bool GenerateClientKey = true;
  LUMORA_NAMED_FIELDS(("devicetype", DeviceType), ("generateclientkey", GenerateClientKey));
};

struct HueRegisterSuccess {
  std::optional<std::string> Username;  // the application key
  std::optional<std::string> ClientKey;
  LUMORA_NAMED_FIELDS((Omittable{"username"}, Username), (Omittable{"clientkey"}, ClientKey));
};

struct HueRegisterError {
  int Type = 0;  // 101: the link button has not been pressed
  std::optional<std::string> Description;
  LUMORA_NAMED_FIELDS(("type", Type), (Omittable{"description"}, Description));
};

struct HueRegisterResult {
  std::optional<HueRegisterSuccess> Success;
  std::optional<HueRegisterError> Error;
  LUMORA_NAMED_FIELDS((Omittable{"success"}, Success), (Omittable{"error"}, Error));
};

// One bridge of the cloud discovery reply.
struct HueCloudBridge {
  std::optional<std::string> Id;
  std::optional<std::string> InternalIpAddress;
  LUMORA_NAMED_FIELDS((Omittable{"id"}, Id), (Omittable{"internalipaddress"}, InternalIpAddress));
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
