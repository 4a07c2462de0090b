// The two kinds of credential store a test runs a store over, each with whether a secret found in
// the settings leaves them: only a store that keeps secrets past the session takes them over.
#pragma once

#include "engine/net/credentials/in_memory_credential_store.h"

namespace lumora::testing {

struct CredentialKind {
  net::InMemoryCredentialStore::Kind kind;
  bool moved;
};

inline constexpr CredentialKind kCredentialKinds[] = {
    {net::InMemoryCredentialStore::Kind::kPersistent, true},
    {net::InMemoryCredentialStore::Kind::kSessionOnly, false},
};

}  // namespace lumora::testing
