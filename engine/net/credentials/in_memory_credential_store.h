// Secrets held in process memory: the session-only fallback when no Secret Service exists, and
// the store of tests (which may also act as a persistent store and be made unavailable).
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/net/credentials/credential_store.h"

namespace lumora::net {

class InMemoryCredentialStore final : public ICredentialStore {
 public:
  enum class Kind { kSessionOnly, kPersistent };

  explicit InMemoryCredentialStore(Kind kind = Kind::kPersistent) : kind_(kind) {}

  CredentialLookup Read(std::string_view settings_key, std::string_view record) override;
  CredentialRemoval Remove(std::string_view settings_key, std::string_view record) override;

  // While unavailable every call answers "unavailable" and nothing changes, as with a locked
  // keyring.
  void SetAvailable(bool available);
  std::size_t Count() const;

 protected:
  CredentialWrite StoreSecret(std::string_view settings_key, std::string_view record,
                              std::string_view secret) override;

 private:
  const Kind kind_;
  mutable std::mutex mutex_;
  bool available_ = true;
  std::map<std::pair<std::string, std::string>, std::string> secrets_;
};

}  // namespace lumora::net
