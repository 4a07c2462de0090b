// Where the engine keeps keys, tokens and passwords: a secret is found by the settings key it
// belongs to and a record within that key (a bridge id, a device id). A store answers "absent"
// only when it knows there is nothing; a store it cannot ask (locked, not running) answers
// "unavailable", which a caller must never take for "no secret".
#pragma once

#include <string>
#include <string_view>

namespace lumora::net {

enum class CredentialState { kFound, kAbsent, kUnavailable };

struct CredentialLookup {
  CredentialState state = CredentialState::kAbsent;
  std::string secret;  // set only when found

  bool Found() const { return state == CredentialState::kFound; }
};

enum class CredentialWrite {
  kPersisted,     // kept by a store that outlives the process: a plain copy elsewhere may go
  kSessionOnly,   // kept in memory for this process only: keep any other copy
  kUnavailable,   // not stored
  kEmptyIgnored,  // an empty secret never replaces a stored one
};

enum class CredentialRemoval { kRemoved, kAbsent, kUnavailable };

class ICredentialStore {
 public:
  virtual ~ICredentialStore() = default;

  // Calls may block (D-Bus, an unlock prompt): run them off the I/O threads.
  CredentialWrite Store(std::string_view settings_key, std::string_view record,
                        std::string_view secret) {
    if (secret.empty()) return CredentialWrite::kEmptyIgnored;
    return StoreSecret(settings_key, record, secret);
  }
  virtual CredentialLookup Read(std::string_view settings_key, std::string_view record) = 0;
  virtual CredentialRemoval Remove(std::string_view settings_key, std::string_view record) = 0;

 protected:
  virtual CredentialWrite StoreSecret(std::string_view settings_key, std::string_view record,
                                      std::string_view secret) = 0;
};

}  // namespace lumora::net
