#include "engine/lights/amaran/sidus_token_provider.h"

#include <utility>

#include "engine/core/log/trace.h"

namespace lumora::amaran {
namespace {

// The token's record under its settings key in the credential store.
constexpr char kRecord[] = "session";

}  // namespace

SettingsSidusTokenProvider::SettingsSidusTokenProvider(
    std::shared_ptr<core::ISettingsService> settings,
    std::shared_ptr<net::ICredentialStore> credentials)
    : settings_(std::move(settings)), credentials_(std::move(credentials)) {}

SettingsSidusTokenProvider::Token SettingsSidusTokenProvider::ReadToken(std::string& out) {
  {
    std::lock_guard lock(mu_);
    if (cached_) {
      out = *cached_;
      return out.empty() ? Token::kAbsent : Token::kFound;
    }
  }
  // The keyring and the settings are asked outside the lock; the host runs one action at a
  // time, so two first reads can only agree.
  const std::string old = settings_->Get(kTokenKey, "");
  if (!old.empty()) {
    // Still readable from the settings whatever the keyring says; it leaves them only once the
    // keyring has it for good.
    if (credentials_->Store(kTokenKey, kRecord, old) == net::CredentialWrite::kPersisted) {
      settings_->Set(kTokenKey, "");
      settings_->Flush();
      core::Trace::WriteLine("[amaran] moved the session token into the keyring.");
    }
    Remember(old);
    out = old;
    return Token::kFound;
  }
  const net::CredentialLookup lookup = credentials_->Read(kTokenKey, kRecord);
  if (lookup.state == net::CredentialState::kUnavailable) return Token::kUnavailable;
  out = lookup.Found() ? lookup.secret : std::string();
  Remember(out);
  return out.empty() ? Token::kAbsent : Token::kFound;
}

void SettingsSidusTokenProvider::Remember(std::string token) {
  std::lock_guard lock(mu_);
  cached_ = std::move(token);
}

bool SettingsSidusTokenProvider::IsSignedIn() {
  std::string token;
  switch (ReadToken(token)) {
    case Token::kFound:
      return true;
    case Token::kAbsent:
      return false;
    case Token::kUnavailable:
      break;
  }
  return !settings_->Get(kEmailKey, "").empty();
}

std::optional<std::string> SettingsSidusTokenProvider::Email() {
  std::string email = settings_->Get(kEmailKey, "");
  if (email.empty()) return std::nullopt;
  return email;
}

void SettingsSidusTokenProvider::EnsureReachable() {
  std::string token;
  if (ReadToken(token) == Token::kUnavailable) throw SidusKeyringUnavailable(kLockedText);
}

core::Task<std::optional<SidusCredentials>> SettingsSidusTokenProvider::GetCredentialsAsync(
    core::CancellationToken) {
  std::string token;
  const Token state = ReadToken(token);
  if (state == Token::kUnavailable) throw SidusKeyringUnavailable(kLockedText);
  if (state == Token::kAbsent) co_return std::nullopt;
  SidusCredentials credentials{
      .Token = std::move(token),
      .Region = static_cast<SidusRegion>(settings_->Get(kRegionKey, std::int32_t{0}))};
  const std::int64_t expires = settings_->Get(kExpiresKey, std::int64_t{0});
  if (expires != 0) credentials.ExpiresAtUnix = expires;
  co_return credentials;
}

void SettingsSidusTokenProvider::Save(const SidusCredentials& credentials,
                                      std::optional<std::string> email) {
  const net::CredentialWrite write = credentials_->Store(kTokenKey, kRecord, credentials.Token);
  if (write == net::CredentialWrite::kUnavailable || write == net::CredentialWrite::kEmptyIgnored) {
    throw SidusKeyringUnavailable(kNotKeptText);
  }
  Remember(credentials.Token);
  std::vector<core::ISettingsService::TextEntry> entries{
      {kRegionKey, std::to_string(static_cast<int>(credentials.Region))},
      {kExpiresKey, std::to_string(credentials.ExpiresAtUnix.value_or(0))}};
  // An earlier version's token would otherwise be read again after a restart.
  if (write == net::CredentialWrite::kPersisted && !settings_->Get(kTokenKey, "").empty()) {
    entries.push_back({kTokenKey, ""});
  }
  if (email) entries.push_back({kEmailKey, *email});
  settings_->SetTexts(entries);
}

void SettingsSidusTokenProvider::Clear() {
  if (credentials_->Remove(kTokenKey, kRecord) == net::CredentialRemoval::kUnavailable) {
    throw SidusKeyringUnavailable(kLockedText);
  }
  Remember("");
  settings_->SetTexts({{kTokenKey, ""}, {kEmailKey, ""}});
}

}  // namespace lumora::amaran
