/*
 * Converts the saved bridges between records and a JSON array with one object per bridge. Reading
 * marks a record whose keys came from the text, and writing puts keys back only for marked
 * records, so they stay in the file until the mark is cleared. Elements are judged one by one, so
 * a damaged one costs only itself, whereas text that is not a JSON array gives no list at all.
 */
#include "engine/lights/hue/hue_bridge_store.h"

#include <boost/json.hpp>
#include <utility>

#include "engine/base/json/json_error.h"
#include "engine/base/json/json_form.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/trace.h"
#include "engine/lights/hue/hue_bridge_id.h"
#include "engine/lights/kit/record_fields.h"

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
  LUMORA_NAMED_FIELDS(("bridgeId", BridgeId), ("address", Address),
                      (json::Omittable{"appKey"}, AppKey),
                      (json::Omittable{"clientKey"}, ClientKey),
                      (json::Omittable{"pinnedThumbprint"}, PinnedThumbprint),
                      (json::Omittable{"hidden"}, Hidden));
};

// Read asks only about a root that is not an array, so the default branch covers the signed,
// unsigned and floating-point number kinds.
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

std::string HueBridgeLayout::Write(const std::vector<HueBridgeRecord>& records) {
  json::JsonWriter w;
  w.BeginArray();
  for (const HueBridgeRecord& r : records) {
    // The keys start out unset here, and an absent Hidden becomes an empty list.
    StoredBridge s{.BridgeId = r.BridgeId,
                   .Address = r.Address,
                   .PinnedThumbprint = r.PinnedThumbprint,
                   .Hidden = r.Hidden.value_or(std::vector<std::string>{})};
    // Only keys the credential store does not keep yet stay in the file.
    if (r.KeysInSettings) {
      // An empty AppKey means there is none, so it is left unset rather than written as "".
      if (!r.AppKey.empty()) s.AppKey = r.AppKey;
      s.ClientKey = r.ClientKey;
    }
    json::WriteFields(w, s, StoredBridge::kFields);
  }
  w.EndArray();
  return w.Take();
}

std::optional<std::string> HueBridgeLayout::Id(const Record& r) {
  return HueBridgeId::Normalise(r.BridgeId);
}

// Index 0 is the application key and any other index the client key; an empty string counts as no
// key in both.
std::optional<std::string> HueBridgeLayout::Secret(const Record& r, std::size_t secret) {
  if (secret == 0) return r.AppKey.empty() ? std::nullopt : std::optional(r.AppKey);
  return r.ClientKey && !r.ClientKey->empty() ? r.ClientKey : std::nullopt;
}

// Passing nothing clears the key, to "" for AppKey and to no value for ClientKey. KeysInSettings
// stays as it was.
void HueBridgeLayout::SetSecret(Record& r, std::size_t secret, std::optional<std::string> key) {
  if (secret == 0) {
    r.AppKey = std::move(key).value_or("");
  } else {
    r.ClientKey = std::move(key);
  }
}

// An empty array gives an empty list, so a caller can tell "no bridges" from "unreadable", which
// gives nothing.
std::optional<std::vector<HueBridgeRecord>> HueBridgeLayout::Read(const std::string& text) {
  auto unreadable = [](const std::string& line) {
    core::Trace::WriteLine(line);
    core::AppLog::Warning("Hue", std::string("The saved Hue bridges could not be read; the text is "
                                             "kept under ") +
                                     kUnreadableKey + ".");
    return std::nullopt;
  };
  boost::json::value root;
  try {
    root = json::Parse(text);
  } catch (const json::JsonError& e) {
    return unreadable(std::string("[Hue] ignoring unreadable stored bridges: ") + e.what());
  }
  if (!root.is_array()) {
    return unreadable(std::string("[Hue] ignoring stored bridges: expected an array, found ") +
                      KindOf(root));
  }
  std::vector<HueBridgeRecord> records;
  std::size_t index = 0;
  for (const boost::json::value& element : root.get_array()) {
    // Counted before any element is skipped, so the traced number is the position in the stored
    // array.
    const std::size_t i = index++;
    if (element.is_null()) {
      core::Trace::WriteLine("[Hue] ignoring stored bridge " + std::to_string(i) + ": null");
      continue;
    }
    StoredBridge s;
    try {
      s = json::ReadFields<StoredBridge>(element, "stored bridge", StoredBridge::kFields);
    } catch (const json::JsonError& e) {
      core::Trace::WriteLine("[Hue] ignoring unreadable stored bridge " + std::to_string(i) + ": " +
                             e.what());
      continue;
    }
    HueBridgeRecord r{.BridgeId = s.BridgeId,
                      .Address = s.Address,
                      .PinnedThumbprint = s.PinnedThumbprint,
                      .Hidden = s.Hidden};
    const bool legacy = (s.AppKey && !s.AppKey->empty()) || (s.ClientKey && !s.ClientKey->empty());
    // Keys are taken over only when the id normalises; otherwise the bridge is kept without them
    // and unmarked.
    if (legacy && Id(r)) {
      r.AppKey = s.AppKey.value_or("");
      if (s.ClientKey && !s.ClientKey->empty()) r.ClientKey = s.ClientKey;
      r.KeysInSettings = true;
    }
    records.push_back(std::move(r));
  }
  return records;
}

// Looks at nothing but the ids, so an element that Read would skip over another field still
// counts, and two spellings of one id merge. Unlike Read, it lets the JsonError of unparseable
// text reach the caller.
std::set<std::string> HueBridgeLayout::SavedIds(const std::string& text) {
  std::set<std::string> ids;
  const boost::json::value root = json::Parse(text);
  if (!root.is_array()) return ids;
  for (const auto& e : root.get_array()) {
    if (!e.is_object()) continue;
    if (const auto* v = e.get_object().if_contains("bridgeId"); v && v->is_string()) {
      if (auto id = HueBridgeId::Normalise(std::string_view(v->get_string()))) ids.insert(*id);
    }
  }
  return ids;
}

}  // namespace lumora::hue
