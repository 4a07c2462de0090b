#include "engine/lights/tuya/settings_tuya_light_store.h"

#include <set>
#include <string>

#include "engine/base/json/json_error.h"
#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"

namespace lumora::tuya {

namespace {

using net::CredentialState;
using net::CredentialWrite;

// The saved list as it stands, or none when the value cannot be read.
std::optional<std::vector<TuyaLightRecord>> TryRead(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::vector<TuyaLightRecord>{};
  try {
    return TuyaJsonContext::Read(*text);
  } catch (const json::JsonError&) {
    return std::nullopt;
  }
}

}  // namespace

SettingsTuyaLightStore::SettingsTuyaLightStore(core::ISettingsService& settings,
                                               std::shared_ptr<net::ICredentialStore> credentials,
                                               Warning warn)
    : settings_(settings), credentials_(std::move(credentials)), warn_(std::move(warn)) {
  if (!credentials_) throw core::ArgumentNullError("credentials");
  if (!warn_) warn_ = [](std::string_view text) { core::AppLog::Warning("Tuya", text); };
}

std::vector<TuyaLightRecord> SettingsTuyaLightStore::Load() {
  const std::optional<std::string> text = settings_.GetText(kKey);
  if (!text || text->empty()) return {};
  std::vector<TuyaLightRecord> records;
  try {
    records = TuyaJsonContext::Read(*text);
  } catch (const json::JsonError& e) {
    warn_(std::string("The saved Tuya lights could not be read (") + e.what() +
          "); they are kept under " + std::string(kUnreadableKey) + ".");
    return {};
  }
  bool migrated = false;
  for (TuyaLightRecord& r : records) {
    if (r.LocalKeyInSettings) {
      if (credentials_->Store(kKey, r.DevId, r.LocalKey) == CredentialWrite::kPersisted) {
        migrated = true;
      }
      continue;
    }
    const net::CredentialLookup found = credentials_->Read(kKey, r.DevId);
    if (found.Found()) {
      r.LocalKey = found.secret;
    } else if (found.state == CredentialState::kUnavailable) {
      r.LocalKeyUnreadable = true;
    }
  }
  if (migrated) Save(records);
  return records;
}

void SettingsTuyaLightStore::Save(const std::vector<TuyaLightRecord>& records) {
  const std::optional<std::string> old_text = settings_.GetText(kKey);
  const std::optional<std::vector<TuyaLightRecord>> old = TryRead(old_text);
  if (!old && settings_.GetText(kUnreadableKey) != old_text) {
    settings_.SetText(kUnreadableKey, *old_text);
  }

  std::vector<bool> keep_key(records.size(), false);
  for (std::size_t i = 0; i < records.size(); ++i) {
    const TuyaLightRecord& r = records[i];
    if (r.LocalKeyUnreadable || r.LocalKey.empty()) continue;
    const CredentialWrite result = credentials_->Store(kKey, r.DevId, r.LocalKey);
    // A key the store could not keep beyond this session stays where it already was, and a
    // store that cannot be asked at all must not lose it.
    keep_key[i] = result != CredentialWrite::kPersisted &&
                  (r.LocalKeyInSettings || result == CredentialWrite::kUnavailable);
  }
  settings_.SetText(kKey, TuyaJsonContext::Write(records, keep_key));

  if (!old) return;
  std::set<std::string, std::less<>> kept;
  for (const TuyaLightRecord& r : records) kept.insert(r.DevId);
  for (const TuyaLightRecord& r : *old) {
    if (!kept.contains(r.DevId)) credentials_->Remove(kKey, r.DevId);
  }
}

net::CredentialLookup SettingsTuyaLightStore::ReadKey(std::string_view dev_id) {
  return credentials_->Read(kKey, dev_id);
}

}  // namespace lumora::tuya
