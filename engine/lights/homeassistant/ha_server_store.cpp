/*
 * Converts between the saved JSON array and HaServerRecord values for the kit's store. Reading is
 * strict about kinds but lenient about missing fields, and a token found in the text marks its
 * record so that writing keeps it. Read turns a parse error into a warning and no value, while
 * SavedIds passes the error on.
 */
#include "engine/lights/homeassistant/ha_server_store.h"

#include <boost/json.hpp>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_reader.h"
#include "engine/base/json/json_writer.h"
#include "engine/core/log/app_log.h"

namespace lumora::homeassistant {

namespace {

// A missing field and an explicit null are the same here; a value of another kind is left for
// ReadString to judge.
std::optional<std::string> StringOrNone(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  if (v == nullptr || v->is_null()) return std::nullopt;
  return json::ReadString(*v, name);
}

// Throws json::JsonError for text that is not such an array.
std::vector<HaServerRecord> FromJson(const std::string& text) {
  const boost::json::value root = json::Parse(text);
  std::vector<HaServerRecord> out;
  // A saved null means no servers, not unreadable text.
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
    // Three cases stay apart: a missing field gives an empty list, null gives no list, and an
    // array gives its strings. Write puts out null for no list, so the difference survives saving
    // and loading.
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

}  // namespace

std::string HaServerLayout::Write(const std::vector<HaServerRecord>& records) {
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
    // The token is written only while the settings hold the copy that must not be lost. Once
    // TokenInSettings is cleared, the next write leaves it out.
    if (r.TokenInSettings && !r.Token.empty()) w.Key("token").String(r.Token);
    w.EndObject();
  }
  w.EndArray();
  return w.Take();
}

// No value means unreadable text, which differs from an empty vector for a valid but empty list.
// The caller needs this to keep the text instead of overwriting it.
std::optional<std::vector<HaServerRecord>> HaServerLayout::Read(const std::string& text) {
  try {
    return FromJson(text);
  } catch (const json::JsonError& e) {
    core::AppLog::Warning("homeassistant",
                          std::string("The saved Home Assistant servers could not be read (") +
                              e.what() + "); the text is kept under " + kUnreadableKey + ".");
    return std::nullopt;
  }
}

// JsonError is not caught here, so a caller cannot mistake unreadable text for a set without ids.
std::set<std::string> HaServerLayout::SavedIds(const std::string& text) {
  std::set<std::string> ids;
  for (const auto& r : FromJson(text)) ids.insert(r.ServerId);
  return ids;
}

}  // namespace lumora::homeassistant
