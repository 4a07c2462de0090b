#include "engine/lights/tuya/tuya_sightings.h"

#include <algorithm>
#include <map>

namespace lumora::tuya {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

void PutText(json::JsonWriter& w, std::string_view name, const std::optional<std::string>& v) {
  w.Key(name);
  if (v) {
    w.String(*v);
  } else {
    w.Null();
  }
}

}  // namespace

std::shared_ptr<const TuyaDpsPayload> TuyaDpsPayload::Create(
    std::optional<std::string> version,
    std::optional<std::vector<std::pair<std::string, std::string>>> dps,
    std::optional<std::string> product_key, std::optional<std::string> category,
    std::optional<bool> hub) {
  auto made = std::make_shared<TuyaDpsPayload>();
  TuyaDpsPayload& p = *made;
  if (version && version->size() == 3 && IsDigit((*version)[0]) && (*version)[1] == '.' &&
      IsDigit((*version)[2])) {
    p.version_ = std::move(version);
  }
  if (dps) {
    std::map<int, std::string> kept;
    for (const auto& [id, type] : *dps) {
      if (id.empty() || id.size() > 3 || !std::all_of(id.begin(), id.end(), IsDigit)) continue;
      const int n = std::stoi(id);
      if (n < 1 || n > 255) continue;
      if (type != "bool" && type != "int" && type != "string" && type != "null") continue;
      kept[n] = type;
    }
    std::vector<std::pair<int, std::string>> list(kept.begin(), kept.end());
    if (list.size() > kMaxDps) list.resize(kMaxDps);
    p.dps_ = std::move(list);
  }
  if (product_key && product_key->size() >= 8 && product_key->size() <= 20 &&
      std::all_of(product_key->begin(), product_key->end(), IsAsciiAlnum)) {
    p.product_key_ = std::move(product_key);
  }
  if (category && !category->empty() && category->size() <= 16 &&
      std::all_of(category->begin(), category->end(),
                  [](char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || c == '_'; })) {
    p.category_ = std::move(category);
  }
  p.hub_ = hub;
  if (!p.version_ && !p.dps_ && !p.product_key_ && !p.category_ && !p.hub_.value_or(false)) {
    return nullptr;
  }
  return made;
}

void TuyaDpsPayload::Write(json::JsonWriter& w) const {
  w.BeginObject();
  PutText(w, "version", version_);
  w.Key("dps");
  if (dps_) {
    w.BeginObject();
    for (const auto& [n, type] : *dps_) w.Key(std::to_string(n)).String(type);
    w.EndObject();
  } else {
    w.Null();
  }
  PutText(w, "product_key", product_key_);
  PutText(w, "category", category_);
  w.Key("hub");
  if (hub_) {
    w.Bool(*hub_);
  } else {
    w.Null();
  }
  w.EndObject();
}

std::shared_ptr<const TuyaDpsPayload> TuyaSightings::Payload(
    std::optional<std::string> announced_version, const TuyaDpMap* dps,
    std::optional<std::string> product_key, std::optional<std::string> category) {
  std::optional<std::vector<std::pair<std::string, std::string>>> pairs;
  if (dps != nullptr) {
    pairs.emplace();
    for (const auto& [id, value] : *dps) pairs->emplace_back(id, TypeOf(value));
  }
  return TuyaDpsPayload::Create(std::move(announced_version), std::move(pairs),
                                std::move(product_key), std::move(category), false);
}

std::string TuyaSightings::TypeOf(const TuyaDpValue& value) {
  if (value.Flag()) return "bool";
  if (value.Number()) return "int";
  if (value.Text()) return "string";
  return "null";
}

}  // namespace lumora::tuya
