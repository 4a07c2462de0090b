/*
 * Holds secrets in a map guarded by one mutex, and they vanish with the object. Each operation
 * takes the lock and checks `available_` before it touches the map, so a store switched off
 * neither reveals nor changes anything and has its contents again once switched back on.
 */
#include "engine/net/credentials/in_memory_credential_store.h"

namespace lumora::net {
namespace {

// Builds the map key from owned strings, as the caller's views may not outlive the call.
std::pair<std::string, std::string> Id(std::string_view settings_key, std::string_view record) {
  return {std::string(settings_key), std::string(record)};
}

}  // namespace

CredentialWrite InMemoryCredentialStore::StoreSecret(std::string_view settings_key,
                                                     std::string_view record,
                                                     std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (!available_) return CredentialWrite::kUnavailable;
  secrets_.insert_or_assign(Id(settings_key, record), std::string(secret));
  // The kind changes only this answer; both kinds store in the same way.
  return kind_ == Kind::kPersistent ? CredentialWrite::kPersisted : CredentialWrite::kSessionOnly;
}

CredentialLookup InMemoryCredentialStore::Read(std::string_view settings_key,
                                               std::string_view record) {
  std::lock_guard lock(mutex_);
  if (!available_) return {CredentialState::kUnavailable, {}};
  const auto it = secrets_.find(Id(settings_key, record));
  if (it == secrets_.end()) return {CredentialState::kAbsent, {}};
  return {CredentialState::kFound, it->second};
}

CredentialRemoval InMemoryCredentialStore::Remove(std::string_view settings_key,
                                                  std::string_view record) {
  std::lock_guard lock(mutex_);
  if (!available_) return CredentialRemoval::kUnavailable;
  // erase returns how many entries went, 0 or 1 for a map.
  return secrets_.erase(Id(settings_key, record)) > 0 ? CredentialRemoval::kRemoved
                                                      : CredentialRemoval::kAbsent;
}

void InMemoryCredentialStore::SetAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

// Counts entries even while the store is unavailable.
std::size_t InMemoryCredentialStore::Count() const {
  std::lock_guard lock(mutex_);
  return secrets_.size();
}

}  // namespace lumora::net
