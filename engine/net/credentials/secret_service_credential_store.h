// Secrets in the desktop's Secret Service (GNOME Keyring, KWallet, KeePassXC) through libsecret,
// one item per settings key and record. A locked keyring or a service that does not answer
// reads as "unavailable", never as "absent".
#pragma once

#include <mutex>
#include <string>

#include "engine/net/credentials/credential_store.h"

namespace lumora::net {

class SecretServiceCredentialStore final : public ICredentialStore {
 public:
  // The item schema's name; its attributes are "settings-key" and "record".
  static constexpr const char* kSchemaName = "com.kivo.Lumora.Credential";

  struct Reachability {
    bool reachable = false;
    std::string reason;  // why not, for the log
  };
  // Whether a Secret Service runs, or can be started, on the session bus (or on the bus at
  // `bus_address` when one is given).
  static Reachability Probe(const std::string& bus_address = {});

  CredentialLookup Read(std::string_view settings_key, std::string_view record) override;
  CredentialRemoval Remove(std::string_view settings_key, std::string_view record) override;

 protected:
  CredentialWrite StoreSecret(std::string_view settings_key, std::string_view record,
                              std::string_view secret) override;

 private:
  std::mutex mutex_;  // one libsecret call at a time
};

}  // namespace lumora::net
