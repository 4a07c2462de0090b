#include "engine/lights/homeassistant/ha_server_store.h"

#include <algorithm>
#include <boost/json.hpp>
#include <set>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"

namespace lumora::homeassistant {

namespace {

std::optional<std::string> StringOrNone(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return json::ReadString(*v, name);
}

}  // namespace

SettingsHaServerStore::SettingsHaServerStore(core::ISettingsService& settings,
                                             net::ICredentialStore& credentials)
    : settings_(settings), credentials_(credentials) {}

std::string SettingsHaServerStore::ToJson(const std::vector<HaServerRecord>& records) {
  json::JsonWriter w;
  w.BeginArray();
  for (const auto& r : records) {
    w.BeginObject();
    w.Key("serverId").String(r.ServerId);
    w.Key("idAdvertised").Bool(r.IdAdvertised);
    w.Key("url").String(r.Url);
    w.Key("name").String(r.Name);
    w.Key("hidden");
    if (r.Hidden) {
      w.BeginArray();
      for (const auto& h : *r.Hidden) w.String(h);
      w.EndArray();
    } else {
      w.Null();
    }
    if (r.TokenInSettings && !r.Token.empty()) w.Key("token").String(r.Token);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

std::vector<HaServerRecord> SettingsHaServerStore::FromJson(const std::string& text) {
  const boost::json::value root = json::Parse(text);
  std::vector<HaServerRecord> out;
  if (root.is_null()) return out;
  for (const auto& e : json::ReadArray(root, "lights.homeassistant")) {
    const auto& o = json::ReadObject(e, "server record");
    HaServerRecord r;
    r.ServerId = StringOrNone(o, "serverId").value_or("");
    if (const auto* v = o.if_contains("idAdvertised"); v != nullptr && !v->is_null()) {
      r.IdAdvertised = json::ReadBool(*v, "idAdvertised");
    }
    r.Url = StringOrNone(o, "url").value_or("");
    r.Name = StringOrNone(o, "name").value_or("");
    r.Token = StringOrNone(o, "token").value_or("");
    r.TokenInSettings = !r.Token.empty();
    if (const auto* v = o.if_contains("hidden"); v == nullptr) {
      r.Hidden = std::vector<std::string>{};
    } else if (v->is_null()) {
      r.Hidden = std::nullopt;
    } else {
      std::vector<std::string> hidden;
      for (const auto& h : json::ReadArray(*v, "hidden"))
        hidden.push_back(json::ReadString(h, "hidden"));
      r.Hidden = std::move(hidden);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<HaServerRecord> SettingsHaServerStore::Load() {
  const std::string text = settings_.GetText(kKey).value_or("");
  if (text.empty()) return {};
  std::vector<HaServerRecord> records;
  try {
    records = FromJson(text);
  } catch (const json::JsonError& e) {
    unreadable_.Keep(text);
    core::AppLog::Warning("homeassistant",
                          std::string("The saved Home Assistant servers could not be read (") +
                              e.what() + "); the text is kept under " + kUnreadableKey + ".");
    return {};
  }
  bool resave = false;
  for (auto& r : records) {
    if (r.TokenInSettings) {
      // Moved out of the settings only once the store keeps it beyond this process.
      if (!r.ServerId.empty() &&
          credentials_.Store(kKey, r.ServerId, r.Token) == net::CredentialWrite::kPersisted) {
        r.TokenInSettings = false;
        resave = true;
      }
      continue;
    }
    if (r.ServerId.empty()) continue;
    (void)RetryToken(r);
  }
  if (resave) settings_.SetText(kKey, ToJson(records));
  return records;
}

bool SettingsHaServerStore::RetryToken(HaServerRecord& record) {
  const net::CredentialLookup lookup = credentials_.Read(kKey, record.ServerId);
  if (lookup.state == net::CredentialState::kUnavailable) {
    record.TokenUnreadable = true;
    return false;
  }
  record.TokenUnreadable = false;
  record.Token = lookup.Found() ? lookup.secret : std::string();
  return true;
}

void SettingsHaServerStore::Save(std::vector<HaServerRecord>& records) {
  std::set<std::string> before;
  // With an unreadable text set aside, no earlier entries are known.
  const std::optional<std::string> text =
      unreadable_.WriteAside(settings_, kUnreadableKey) ? std::nullopt : settings_.GetText(kKey);
  if (text && !text->empty()) {
    try {
      for (const auto& r : FromJson(*text)) before.insert(r.ServerId);
    } catch (const json::JsonError&) {
    }
  }
  std::set<std::string> now;
  for (auto& r : records) {
    now.insert(r.ServerId);
    if (r.TokenUnreadable || r.Token.empty()) continue;
    const net::CredentialWrite written = credentials_.Store(kKey, r.ServerId, r.Token);
    if (written == net::CredentialWrite::kPersisted) r.TokenInSettings = false;
  }
  settings_.SetText(kKey, ToJson(records));
  for (const auto& id : before) {
    if (!now.contains(id) && !id.empty()) (void)credentials_.Remove(kKey, id);
  }
}

}  // namespace lumora::homeassistant
