// The amaran vendor-cloud session between runs: the token in the credential store, the region,
// expiry and sign-in name in the settings. A keyring that cannot be asked is never taken for
// "signed out": reads then fail with SidusKeyringUnavailable and nothing is cleared or written.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/amaran/sidus_records.h"
#include "engine/lights/kit/error_type.h"
#include "engine/net/credentials/credential_store.h"

namespace lumora::amaran {

// The system keyring is locked or not running, so the session could not be read or kept.
LUMORA_ERROR_TYPE(SidusKeyringUnavailable, std::runtime_error);

class ISidusTokenProvider {
 public:
  virtual ~ISidusTokenProvider() = default;
  virtual bool IsSignedIn() = 0;
  virtual std::optional<std::string> Email() = 0;
  virtual core::Task<std::optional<SidusCredentials>> GetCredentialsAsync(
      core::CancellationToken token = {}) = 0;
  // The e-mail is stored only when one is given (a refresh keeps the old one).
  virtual void Save(const SidusCredentials& credentials, std::optional<std::string> email) = 0;
  // Forgets the token and the e-mail; the region and the expiry stay.
  virtual void Clear() = 0;
  // Throws SidusKeyringUnavailable unless the keyring answers now.
  virtual void EnsureReachable() = 0;
};

class SettingsSidusTokenProvider final : public ISidusTokenProvider {
 public:
  static constexpr char kTokenKey[] = "amaran.sidus.token";
  static constexpr char kRegionKey[] = "amaran.sidus.region";
  static constexpr char kExpiresKey[] = "amaran.sidus.expires";
  static constexpr char kEmailKey[] = "amaran.sidus.email";
  static constexpr char kLockedText[] =
      "The system keyring is locked or not running, so the amaran session can't be read. Unlock "
      "it and try again.";
  static constexpr char kNotKeptText[] =
      "amaran signed you in, but the system keyring is locked or not running, so the session "
      "can't be kept. Unlock it and sign in again.";

  SettingsSidusTokenProvider(std::shared_ptr<core::ISettingsService> settings,
                             std::shared_ptr<net::ICredentialStore> credentials);

  // True while the keyring holds a token; while it cannot be asked, true when a session was
  // saved and not cleared (its sign-in name is still stored).
  bool IsSignedIn() override;
  std::optional<std::string> Email() override;
  core::Task<std::optional<SidusCredentials>> GetCredentialsAsync(
      core::CancellationToken token) override;
  void Save(const SidusCredentials& credentials, std::optional<std::string> email) override;
  void Clear() override;
  void EnsureReachable() override;

 private:
  enum class Token { kFound, kAbsent, kUnavailable };
  // The token, read once and then remembered; a token an earlier version left in the settings
  // moves to the keyring and leaves the settings once the keyring kept it.
  Token ReadToken(std::string& out);
  void Remember(std::string token);

  const std::shared_ptr<core::ISettingsService> settings_;
  const std::shared_ptr<net::ICredentialStore> credentials_;
  std::mutex mu_;  // the remembered token only; nothing is called while it is held
  std::optional<std::string> cached_;  // the token as last read or written; "" is none
};

}  // namespace lumora::amaran
