// The behaviour every credential store backend shares, run by each backend's tests.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>

#include "engine/net/credentials/credential_store.h"

namespace lumora::net {

// The process id and a random number keep parallel or repeated test runs from meeting each other's
// records in a store they share, such as one test service used by several tests.
inline std::string UniqueKey() {
  return fmt::format("test.credentials.{}.{:08x}", ::getpid(), std::random_device{}());
}

// Needs a store that is available; `persisted_as` is the answer this backend gives to a successful
// write. Everything it stores it also removes, so a caller can check afterwards that nothing is
// left.
inline void ExpectStoreContract(ICredentialStore& store, CredentialWrite persisted_as) {
  const std::string key = UniqueKey();
  EXPECT_EQ(store.Read(key, "bridge-1").state, CredentialState::kAbsent);
  EXPECT_EQ(store.Remove(key, "bridge-1"), CredentialRemoval::kAbsent);

  EXPECT_EQ(store.Store(key, "bridge-1", "first-token"), persisted_as);
  // The explicit length 8 (4 + 1 + 3) keeps the NUL inside the string; a plain literal would stop
  // at "with".
  EXPECT_EQ(store.Store(key, "bridge-2", std::string("with\0nul", 8)), persisted_as);
  EXPECT_EQ(store.Store(key, "bridge-1", "second-token"), persisted_as);
  // An empty secret never replaces a stored one.
  EXPECT_EQ(store.Store(key, "bridge-1", ""), CredentialWrite::kEmptyIgnored);

  const CredentialLookup one = store.Read(key, "bridge-1");
  EXPECT_EQ(one.state, CredentialState::kFound);
  EXPECT_EQ(one.secret, "second-token");
  EXPECT_EQ(store.Read(key, "bridge-2").secret, std::string("with\0nul", 8));
  EXPECT_EQ(store.Read(key, "bridge-3").state, CredentialState::kAbsent);
  // The same record under another settings key must not match.
  EXPECT_EQ(store.Read(key + ".other", "bridge-1").state, CredentialState::kAbsent);

  EXPECT_EQ(store.Remove(key, "bridge-1"), CredentialRemoval::kRemoved);
  EXPECT_EQ(store.Read(key, "bridge-1").state, CredentialState::kAbsent);
  EXPECT_EQ(store.Read(key, "bridge-2").state, CredentialState::kFound);
  EXPECT_EQ(store.Remove(key, "bridge-2"), CredentialRemoval::kRemoved);
}

}  // namespace lumora::net
