/*
 * Builds and checks the record of a paired light, finds its capabilities, prints it and compares
 * it with another. The id and the MAC are checked against each other once, on construction, and
 * can't be set one by one afterwards. The other fields are open to change, so the capabilities are
 * worked out anew on each call and follow the present radio id and model.
 */
#include "engine/lights/godox/godox_light_record.h"

#include <fmt/format.h>

#include <cmath>

#include "engine/core/model/argument_error.h"
#include "engine/lights/godox/godox_light_id.h"

namespace lumora::godox {

namespace {

// NaN is not equal to itself, so with a plain == a record with a NaN limit would differ from its
// own copy.
bool SameKelvin(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

}  // namespace

GodoxLightRecord::GodoxLightRecord(std::string id, std::string name, std::string device_id,
                                   std::string mac_address, mesh::Bytes net_key,
                                   mesh::Bytes app_key, mesh::Bytes device_key, double min_kelvin,
                                   double max_kelvin, std::uint16_t unicast, bool supports_colour,
                                   std::int32_t gm_max, std::int32_t rgb_display,
                                   std::uint16_t source_address, std::string model,
                                   std::optional<std::uint16_t> radio_id)
    : Name(std::move(name)),
      DeviceId(std::move(device_id)),
      NetKey(std::move(net_key)),
      AppKey(std::move(app_key)),
      DeviceKey(std::move(device_key)),
      Unicast(unicast),
      MinKelvin(min_kelvin),
      MaxKelvin(max_kelvin),
      SupportsColour(supports_colour),
      GmMax(gm_max),
      RgbDisplay(rgb_display),
      SourceAddress(source_address),
      Model(std::move(model)),
      RadioId(radio_id),
      id_(std::move(id)),
      mac_address_(std::move(mac_address)) {
  // Reads the members, since the parameters have been moved from by now.
  const std::string expected = GodoxLightId::From(mac_address_);
  if (id_ != expected) {
    throw core::ArgumentError("Id", "A Godox light id must be derived from its MAC: expected '" +
                                        expected + "', got '" + id_ + "'.");
  }
}

// An id the catalogue doesn't know falls through to the model name: 0x7777 with "DL150Bi" gives
// the row of that name. The record's own range and colour fields count only when the model is
// empty too.
GodoxModelPtr GodoxLightRecord::Capabilities() const {
  if (RadioId) {
    if (GodoxModelPtr row = GodoxModel::ForRadioId(*RadioId)) return row;
  }
  if (!Model.empty()) return GodoxModel::ForModel(Model);
  return std::make_shared<const GodoxModel>(std::nullopt, MinKelvin, MaxKelvin, SupportsColour,
                                            std::make_shared<const GodoxGm>(GodoxGm{GmMax}),
                                            std::make_shared<const GodoxRgb>(GodoxRgb{RgbDisplay}),
                                            core::LightIcon::Default, nullptr, SupportsColour,
                                            false);
}

// The keys are printed as fixed text, so their bytes never reach a log through here. A missing
// radio id prints as nothing.
std::string GodoxLightRecord::ToString() const {
  return fmt::format(
      "GodoxLightRecord {{ Name = {}, DeviceId = {}, NetKey = Byte[], AppKey = Byte[], "
      "DeviceKey = Byte[], Unicast = {}, MinKelvin = {}, MaxKelvin = {}, SupportsColour = {}, "
      "GmMax = {}, RgbDisplay = {}, SourceAddress = {}, Model = {}, RadioId = {}, Id = {}, "
      "MacAddress = {} }}",
      Name, DeviceId, Unicast, MinKelvin, MaxKelvin, SupportsColour, GmMax, RgbDisplay,
      SourceAddress, Model, RadioId ? std::to_string(*RadioId) : std::string(), id_, mac_address_);
}

bool operator==(const GodoxLightRecord& a, const GodoxLightRecord& b) {
  return a.Name == b.Name && a.DeviceId == b.DeviceId && a.NetKey == b.NetKey &&
         a.AppKey == b.AppKey && a.DeviceKey == b.DeviceKey && a.Unicast == b.Unicast &&
         SameKelvin(a.MinKelvin, b.MinKelvin) && SameKelvin(a.MaxKelvin, b.MaxKelvin) &&
         a.SupportsColour == b.SupportsColour && a.GmMax == b.GmMax &&
         a.RgbDisplay == b.RgbDisplay && a.SourceAddress == b.SourceAddress && a.Model == b.Model &&
         a.RadioId == b.RadioId && a.id_ == b.id_ && a.mac_address_ == b.mac_address_;
}

}  // namespace lumora::godox
