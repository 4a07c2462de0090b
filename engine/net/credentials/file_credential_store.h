// Secrets in a file of their own (mode 0600, replaced atomically) for desktops without any
// Secret Service, so pairings survive a restart. Never the settings file: exporting or archiving
// settings must not carry secrets.
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/net/credentials/credential_store.h"

namespace lumora::net {

class FileCredentialStore final : public ICredentialStore {
 public:
  // Reads `path` once. A file that exists but cannot be read or parsed makes every call answer
  // "unavailable", and the file is never written over.
  explicit FileCredentialStore(std::filesystem::path path);

  CredentialLookup Read(std::string_view settings_key, std::string_view record) override;
  CredentialRemoval Remove(std::string_view settings_key, std::string_view record) override;

  const std::filesystem::path& Path() const { return path_; }
  // Why the file could not be used, or empty.
  const std::string& Problem() const { return problem_; }

 protected:
  CredentialWrite StoreSecret(std::string_view settings_key, std::string_view record,
                              std::string_view secret) override;

 private:
  using Secrets = std::map<std::pair<std::string, std::string>, std::string>;
  // Writes `next` whole; on failure nothing changes and the answer is false.
  bool WriteLocked(const Secrets& next);

  const std::filesystem::path path_;
  std::string problem_;
  std::mutex mutex_;
  Secrets secrets_;
};

}  // namespace lumora::net
