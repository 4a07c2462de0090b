#include "engine/lights/tuya/tuya_light_record.h"

#include <boost/json.hpp>

#include "engine/base/json/json_form.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/model/light_id.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/net/discovery/ip_address_text.h"

namespace lumora::tuya {

std::string TuyaLightRecord::LightId() const { return core::LightId::Safe("tuya-" + DevId); }

TuyaLightSchema TuyaLightRecord::Schema() const {
  const bool wide = Family == 2 || (BrightnessMax && *BrightnessMax >= 256);
  return TuyaLightSchema(Family, HasWhite, HasTemperature, HasColour, Family != 3 && HasMode,
                         wide ? 1000 : 255);
}

void TuyaLightRecord::Apply(const TuyaLightSchema& schema) {
  Family = schema.Family();
  HasMode = schema.HasMode();
  HasWhite = schema.HasWhite();
  HasTemperature = schema.HasTemperature();
  HasColour = schema.HasColour();
  BrightnessMax = schema.BrightnessMax();
}

std::optional<TuyaEndpoint> TuyaLightRecord::Endpoint() const {
  if (!TuyaCodec::IsKey(LocalKey)) return std::nullopt;
  const std::optional<TuyaVersion> version = TuyaVersions::Parse(Version);
  if (!version) return std::nullopt;
  const std::optional<boost::asio::ip::address> address = net::ParseIpAddress(Address);
  if (!address) return std::nullopt;
  return TuyaEndpoint{*address, DevId, LocalKey, *version, false};
}

std::string TuyaLightRecord::ToString() const {
  auto b = [](bool v) { return v ? "True" : "False"; };
  return "TuyaLightRecord { DevId = " + DevId + ", Version = " + Version +
         ", Address = " + Address + ", Name = " + Name + ", Family = " + std::to_string(Family) +
         ", HasMode = " + b(HasMode) + ", HasWhite = " + b(HasWhite) +
         ", HasTemperature = " + b(HasTemperature) + ", HasColour = " + b(HasColour) +
         ", BrightnessMax = " + (BrightnessMax ? std::to_string(*BrightnessMax) : "") + " }";
}

namespace {

TuyaLightRecord ReadRecord(const boost::json::value& value) {
  const json::ObjectReader o(value, "Tuya light record");
  TuyaLightRecord r;
  o.Read("devId", r.DevId);
  o.Read("localKey", r.LocalKey);
  r.LocalKeyInSettings = !r.LocalKey.empty();
  o.Read("version", r.Version);
  o.Read("address", r.Address);
  o.Read("name", r.Name);
  o.Read("family", r.Family);
  o.Read("mode", r.HasMode);
  o.Read("white", r.HasWhite);
  o.Read("temperature", r.HasTemperature);
  o.Read("colour", r.HasColour);
  o.Read("brightnessMax", r.BrightnessMax);
  return r;
}

}  // namespace

std::vector<TuyaLightRecord> TuyaJsonContext::Read(std::string_view text) {
  const boost::json::value root = json::Parse(text);
  std::vector<TuyaLightRecord> out;
  if (root.is_null()) return out;
  for (const boost::json::value& element : json::ReadArray(root, "Tuya light list")) {
    out.push_back(ReadRecord(element));
  }
  return out;
}

std::string TuyaJsonContext::Write(const std::vector<TuyaLightRecord>& records,
                                   const std::vector<bool>& keep_key) {
  json::JsonWriter w;
  w.BeginArray();
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TuyaLightRecord& r = records[i];
    w.BeginObject();
    w.Key("devId").String(r.DevId);
    if (i < keep_key.size() && keep_key[i] && !r.LocalKey.empty()) {
      w.Key("localKey").String(r.LocalKey);
    }
    w.Key("version").String(r.Version);
    w.Key("address").String(r.Address);
    w.Key("name").String(r.Name);
    w.Key("family").Integer(r.Family);
    w.Key("mode").Bool(r.HasMode);
    w.Key("white").Bool(r.HasWhite);
    w.Key("temperature").Bool(r.HasTemperature);
    w.Key("colour").Bool(r.HasColour);
    json::WriteMember(w, "brightnessMax", r.BrightnessMax);
    w.Key("LightId").String(r.LightId());
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

}  // namespace lumora::tuya
