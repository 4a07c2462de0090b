#include "engine/lights/wled/wled_records.h"

#include "engine/base/json/fields_form.h"

namespace lumora::json {

using wled::WledInfo;
using wled::WledLedsInfo;
using wled::WledSegment;
using wled::WledSegmentUpdate;
using wled::WledState;
using wled::WledStateInfo;
using wled::WledStateUpdate;

constexpr auto kSegmentFields = [](auto& s, auto&& visit) {
  visit(Omittable{"id"}, s.Id);
  visit(Omittable{"sel"}, s.Selected);
  visit("col", s.Colours);
  visit(Omittable{"cct"}, s.Cct);
};

constexpr auto kStateFields = [](auto& s, auto&& visit) {
  visit(Omittable{"on"}, s.On);
  visit(Omittable{"bri"}, s.Brightness);
  visit(Omittable{"mainseg"}, s.MainSegment);
  visit(Omittable{"seg"}, s.Segments);
};

constexpr auto kLedsFields = [](auto& l, auto&& visit) {
  visit(Omittable{"count"}, l.Count);
  visit(Omittable{"lc"}, l.LightCapabilities);
};

constexpr auto kInfoFields = [](auto& i, auto&& visit) {
  visit(Omittable{"mac"}, i.Mac);
  visit(Omittable{"name"}, i.Name);
  visit(Omittable{"ver"}, i.Version);
  visit(Omittable{"arch"}, i.Arch);
  visit(Omittable{"brand"}, i.Brand);
  visit(Omittable{"product"}, i.Product);
  visit(Omittable{"leds"}, i.Leds);
};

constexpr auto kStateInfoFields = [](auto& r, auto&& visit) {
  visit(Omittable{"state"}, r.State);
  visit(Omittable{"info"}, r.Info);
};

constexpr auto kSegmentUpdateFields = [](auto& s, auto&& visit) {
  visit(Omittable{"id"}, s.Id);
  visit(Omittable{"col"}, s.Colours);
  visit(Omittable{"cct"}, s.Cct);
  visit("fx", s.Effect);
};

constexpr auto kStateUpdateFields = [](auto& u, auto&& visit) {
  visit(Omittable{"on"}, u.On);
  visit(Omittable{"bri"}, u.Brightness);
  visit("tt", u.Transition);
  visit(Omittable{"seg"}, u.Segment);
};

template <>
struct JsonForm<WledSegment> : FieldsForm<WledSegment, decltype(kSegmentFields)> {};
template <>
struct JsonForm<WledState> : FieldsForm<WledState, decltype(kStateFields)> {};
template <>
struct JsonForm<WledLedsInfo> : FieldsForm<WledLedsInfo, decltype(kLedsFields)> {};
template <>
struct JsonForm<WledInfo> : FieldsForm<WledInfo, decltype(kInfoFields)> {};
template <>
struct JsonForm<WledStateInfo> : FieldsForm<WledStateInfo, decltype(kStateInfoFields)> {};
template <>
struct JsonForm<WledSegmentUpdate> : FieldsForm<WledSegmentUpdate, decltype(kSegmentUpdateFields)> {
};
template <>
struct JsonForm<WledStateUpdate> : FieldsForm<WledStateUpdate, decltype(kStateUpdateFields)> {};

}  // namespace lumora::json

namespace lumora::wled {

std::shared_ptr<const WledInfoPayload> InfoPayload(const WledInfo& info) {
  return WledInfoPayload::Create(info.Version, info.Arch, info.Brand, info.Product,
                                 info.Leds ? info.Leds->Count : std::nullopt,
                                 info.Leds ? info.Leds->LightCapabilities : std::nullopt);
}

std::string WledJsonContext::Serialize(const WledStateUpdate& update) {
  return json::ToJson(update);
}

std::optional<WledStateInfo> WledJsonContext::ReadStateInfo(std::string_view text) {
  const boost::json::value value = json::Parse(text);
  if (value.is_null()) return std::nullopt;
  return json::ReadJson<WledStateInfo>(value, "json/si");
}

}  // namespace lumora::wled
