// The saved records of a maker's hubs (Hue bridges, Home Assistant servers): one JSON list under
// one setting, each hub's secrets in the credential store under that setting's key and items named
// after the hub's id. Secrets found in the settings (an earlier version's) move into the credential
// store and leave the settings only once it answered that it keeps them. A locked keyring is never
// taken for "no secret": such a record is marked, and its items are left untouched on every save.
// A list that cannot be read is kept aside before the first save replaces it.
//
// `Layout` names the maker's record and its stored form:
//   Record; kKey, kUnreadableKey (the settings keys);
//   kSecrets, an array of HubSecret: the hub's secrets in their order;
//   static std::optional<std::string> Id(const Record&) - the id its items are named after, or
//     none for a record that has no items;
//   static std::optional<std::string> Secret(const Record&, std::size_t) - none when absent;
//   static void SetSecret(Record&, std::size_t, std::optional<std::string>);
//   static bool& Unreadable(Record&), static bool& InSettings(Record&) - the unsaved marks;
//   static std::optional<std::vector<Record>> Read(const std::string& text) - the records, marked
//     InSettings where the text holds their secrets; none, once it said why, when the text
//     cannot be read;
//   static std::set<std::string> SavedIds(const std::string& text) - the ids of a stored list;
//     may throw json::JsonError;
//   static std::string Write(const std::vector<Record>&) - the list, with only the secrets
//     still InSettings.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/unreadable_setting.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::lights::kit {

struct HubSecret {
  // The item's name after the hub's id ("appKey": "<id>/appKey"); empty: the id alone.
  std::string_view item;
  // A save without the secret removes its item.
  bool removed_when_absent = false;
};

// The saved hubs as their provider reads and writes them. Calls may block on the credential
// store: run them off the I/O threads.
template <class Record>
class IHubStore {
 public:
  virtual ~IHubStore() = default;
  virtual std::vector<Record> Load() = 0;
  virtual void Save(std::vector<Record>& records) = 0;
  // Reads the secrets of a record whose secrets were unreadable; true once they could be read
  // (the record then holds them, absent where the store has none).
  virtual bool Retry(Record& record) = 0;
};

template <class Layout>
class SavedHubStore final : public IHubStore<typename Layout::Record> {
 public:
  using Record = typename Layout::Record;
  static constexpr auto& kKey = Layout::kKey;
  static constexpr auto& kUnreadableKey = Layout::kUnreadableKey;

  // Both must outlive the store.
  SavedHubStore(core::ISettingsService& settings, net::ICredentialStore& credentials)
      : settings_(settings), credentials_(credentials) {}

  std::vector<Record> Load() override {
    const std::string text = settings_.GetText(Layout::kKey).value_or("");
    if (text.empty()) return {};
    std::optional<std::vector<Record>> records = Layout::Read(text);
    if (!records) {
      unreadable_.Keep(text);
      return {};
    }
    bool resave = false;
    for (Record& r : *records) {
      const std::optional<std::string> id = Layout::Id(r);
      if (Layout::InSettings(r)) {
        // Out of the settings only once the store keeps them beyond this process.
        if (id && StoreAll(*id, r)) {
          Layout::InSettings(r) = false;
          resave = true;
        }
      } else if (id) {
        (void)Retry(r);
      }
    }
    if (resave) settings_.SetText(Layout::kKey, Layout::Write(*records));
    return std::move(*records);
  }

  void Save(std::vector<Record>& records) override {
    std::set<std::string> before;
    // With an unreadable text set aside, no earlier entries are known.
    const std::optional<std::string> text =
        unreadable_.WriteAside(settings_, Layout::kUnreadableKey) ? std::nullopt
                                                                  : settings_.GetText(Layout::kKey);
    if (text && !text->empty()) {
      try {
        before = Layout::SavedIds(*text);
      } catch (const json::JsonError&) {
      }
    }
    std::set<std::string> now;
    for (Record& r : records) {
      const std::optional<std::string> id = Layout::Id(r);
      if (!id) continue;
      now.insert(*id);
      // A locked keyring hid this hub's secrets: its items stay exactly as they are.
      if (Layout::Unreadable(r)) continue;
      if (StoreAll(*id, r, true)) Layout::InSettings(r) = false;
    }
    settings_.SetText(Layout::kKey, Layout::Write(records));
    for (const std::string& id : before) {
      if (now.contains(id) || id.empty()) continue;
      for (std::size_t i = 0; i < Layout::kSecrets.size(); ++i) {
        (void)credentials_.Remove(Layout::kKey, Item(id, i));
      }
    }
  }

  bool Retry(Record& record) override {
    const std::optional<std::string> id = Layout::Id(record);
    if (!id) return true;
    std::array<net::CredentialLookup, Layout::kSecrets.size()> found;
    bool unavailable = false;
    for (std::size_t i = 0; i < found.size(); ++i) {
      found[i] = credentials_.Read(Layout::kKey, Item(*id, i));
      unavailable = unavailable || found[i].state == net::CredentialState::kUnavailable;
    }
    Layout::Unreadable(record) = unavailable;
    if (unavailable) return false;
    for (std::size_t i = 0; i < found.size(); ++i) {
      Layout::SetSecret(
          record, i, found[i].Found() ? std::optional<std::string>(found[i].secret) : std::nullopt);
    }
    return true;
  }

  // The credential item of one secret of a hub.
  static std::string Item(const std::string& id, std::size_t secret) {
    const std::string_view item = Layout::kSecrets[secret].item;
    return item.empty() ? id : id + "/" + std::string(item);
  }

 private:
  // Stores every secret the record holds (and, on a save, removes the items of those it lacks
  // that say so); true when the store keeps them all beyond this process.
  bool StoreAll(const std::string& id, const Record& r, bool saving = false) {
    bool kept = true;
    for (std::size_t i = 0; i < Layout::kSecrets.size(); ++i) {
      if (const std::optional<std::string> secret = Layout::Secret(r, i)) {
        kept = credentials_.Store(Layout::kKey, Item(id, i), *secret) ==
                   net::CredentialWrite::kPersisted &&
               kept;
      } else if (saving && Layout::kSecrets[i].removed_when_absent) {
        (void)credentials_.Remove(Layout::kKey, Item(id, i));
      }
    }
    return kept;
  }

  core::ISettingsService& settings_;
  net::ICredentialStore& credentials_;
  UnreadableSetting unreadable_;
};

}  // namespace lumora::lights::kit
