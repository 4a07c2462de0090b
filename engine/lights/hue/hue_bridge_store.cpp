#include "engine/lights/hue/hue_bridge_store.h"

#include <boost/json.hpp>
#include <set>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_form.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_bridge_id.h"

namespace lumora::hue {

namespace {

// The stored form of one element, keys included as an earlier version wrote them.
struct StoredBridge {
  std::string BridgeId;
  std::string Address;
  std::optional<std::string> AppKey;
  std::optional<std::string> ClientKey;
  std::optional<std::string> PinnedThumbprint;
  std::optional<std::vector<std::string>> Hidden;
};

constexpr auto kStoredFields = [](auto& r, auto&& visit) {
  visit("bridgeId", r.BridgeId);
  visit("address", r.Address);
  visit(json::Omittable{"appKey"}, r.AppKey);
  visit(json::Omittable{"clientKey"}, r.ClientKey);
  visit(json::Omittable{"pinnedThumbprint"}, r.PinnedThumbprint);
  visit(json::Omittable{"hidden"}, r.Hidden);
};

const char* KindOf(const boost::json::value& v) {
  switch (v.kind()) {
    case boost::json::kind::object:
      return "Object";
    case boost::json::kind::string:
      return "String";
    case boost::json::kind::bool_:
      return v.get_bool() ? "True" : "False";
    case boost::json::kind::null:
      return "Null";
    default:
      return "Number";
  }
}

}  // namespace

SettingsHueBridgeStore::SettingsHueBridgeStore(core::ISettingsService& settings,
                                               net::ICredentialStore& credentials)
    : settings_(settings), credentials_(credentials) {}

std::string SettingsHueBridgeStore::Item(const std::string& bridge_id, const char* member) {
  return bridge_id + "/" + member;
}

std::string SettingsHueBridgeStore::ToJson(const std::vector<HueBridgeRecord>& records) {
  json::JsonWriter w;
  w.BeginArray();
  for (const HueBridgeRecord& r : records) {
    StoredBridge s{.BridgeId = r.BridgeId,
                   .Address = r.Address,
                   .PinnedThumbprint = r.PinnedThumbprint,
                   .Hidden = r.Hidden.value_or(std::vector<std::string>{})};
    // Only keys the credential store does not keep yet stay in the file.
    if (r.KeysInSettings) {
      if (!r.AppKey.empty()) s.AppKey = r.AppKey;
      s.ClientKey = r.ClientKey;
    }
    json::WriteFields(w, s, kStoredFields);
  }
  w.EndArray();
  return w.Take();
}

std::vector<HueBridgeRecord> SettingsHueBridgeStore::Load() {
  const std::string text = settings_.GetText(kKey).value_or("");
  if (text.empty()) return {};
  auto keep_aside = [&](const std::string& line) {
    core::Trace::WriteLine(line);
    unreadable_.Keep(text);
    core::AppLog::Warning("Hue", std::string("The saved Hue bridges could not be read; the text is "
                                             "kept under ") +
                                     kUnreadableKey + ".");
  };
  boost::json::value root;
  try {
    root = json::Parse(text);
  } catch (const json::JsonError& e) {
    keep_aside(std::string("[Hue] ignoring unreadable stored bridges: ") + e.what());
    return {};
  }
  if (!root.is_array()) {
    keep_aside(std::string("[Hue] ignoring stored bridges: expected an array, found ") +
               KindOf(root));
    return {};
  }
  std::vector<HueBridgeRecord> records;
  bool resave = false;
  std::size_t index = 0;
  for (const boost::json::value& element : root.get_array()) {
    const std::size_t i = index++;
    if (element.is_null()) {
      core::Trace::WriteLine("[Hue] ignoring stored bridge " + std::to_string(i) + ": null");
      continue;
    }
    StoredBridge s;
    try {
      s = json::ReadFields<StoredBridge>(element, "stored bridge", kStoredFields);
    } catch (const json::JsonError& e) {
      core::Trace::WriteLine("[Hue] ignoring unreadable stored bridge " + std::to_string(i) + ": " +
                             e.what());
      continue;
    }
    HueBridgeRecord r{.BridgeId = s.BridgeId,
                      .Address = s.Address,
                      .PinnedThumbprint = s.PinnedThumbprint,
                      .Hidden = s.Hidden};
    const std::optional<std::string> id = HueBridgeId::Normalise(s.BridgeId);
    const bool legacy = (s.AppKey && !s.AppKey->empty()) || (s.ClientKey && !s.ClientKey->empty());
    if (id && legacy) {
      r.AppKey = s.AppKey.value_or("");
      if (s.ClientKey && !s.ClientKey->empty()) r.ClientKey = s.ClientKey;
      r.KeysInSettings = true;
      const bool app_kept =
          r.AppKey.empty() || credentials_.Store(kKey, Item(*id, "appKey"), r.AppKey) ==
                                  net::CredentialWrite::kPersisted;
      const bool client_kept =
          !r.ClientKey || credentials_.Store(kKey, Item(*id, "clientKey"), *r.ClientKey) ==
                              net::CredentialWrite::kPersisted;
      // Out of the settings only once the store keeps them beyond this process.
      if (app_kept && client_kept) {
        r.KeysInSettings = false;
        resave = true;
      }
    } else if (id) {
      (void)RetryKeys(r);
    }
    records.push_back(std::move(r));
  }
  if (resave) settings_.SetText(kKey, ToJson(records));
  return records;
}

bool SettingsHueBridgeStore::RetryKeys(HueBridgeRecord& record) {
  const std::optional<std::string> id = HueBridgeId::Normalise(record.BridgeId);
  if (!id) return true;
  const net::CredentialLookup app = credentials_.Read(kKey, Item(*id, "appKey"));
  const net::CredentialLookup client = credentials_.Read(kKey, Item(*id, "clientKey"));
  if (app.state == net::CredentialState::kUnavailable ||
      client.state == net::CredentialState::kUnavailable) {
    record.KeysUnreadable = true;
    return false;
  }
  record.KeysUnreadable = false;
  record.AppKey = app.Found() ? app.secret : std::string();
  record.ClientKey = client.Found() ? std::optional<std::string>(client.secret) : std::nullopt;
  return true;
}

void SettingsHueBridgeStore::Save(std::vector<HueBridgeRecord>& records) {
  std::set<std::string> before;
  // With an unreadable text set aside, no earlier entries are known.
  const std::optional<std::string> text =
      unreadable_.WriteAside(settings_, kUnreadableKey) ? std::nullopt : settings_.GetText(kKey);
  if (text && !text->empty()) {
    try {
      const boost::json::value root = json::Parse(*text);
      if (root.is_array()) {
        for (const auto& e : root.get_array()) {
          if (!e.is_object()) continue;
          if (const auto* v = e.get_object().if_contains("bridgeId"); v && v->is_string()) {
            if (auto id = HueBridgeId::Normalise(std::string_view(v->get_string())))
              before.insert(*id);
          }
        }
      }
    } catch (const json::JsonError&) {
    }
  }
  std::set<std::string> now;
  for (HueBridgeRecord& r : records) {
    const std::optional<std::string> id = HueBridgeId::Normalise(r.BridgeId);
    if (!id) continue;
    now.insert(*id);
    // A locked keyring hid this bridge's keys: its items stay exactly as they are.
    if (r.KeysUnreadable) continue;
    bool kept = true;
    if (!r.AppKey.empty()) {
      kept = credentials_.Store(kKey, Item(*id, "appKey"), r.AppKey) ==
             net::CredentialWrite::kPersisted;
    }
    if (r.ClientKey && !r.ClientKey->empty()) {
      kept = credentials_.Store(kKey, Item(*id, "clientKey"), *r.ClientKey) ==
                 net::CredentialWrite::kPersisted &&
             kept;
    } else {
      (void)credentials_.Remove(kKey, Item(*id, "clientKey"));
    }
    if (kept) r.KeysInSettings = false;
  }
  settings_.SetText(kKey, ToJson(records));
  for (const std::string& id : before) {
    if (now.contains(id)) continue;
    (void)credentials_.Remove(kKey, Item(id, "appKey"));
    (void)credentials_.Remove(kKey, Item(id, "clientKey"));
  }
}

}  // namespace lumora::hue
