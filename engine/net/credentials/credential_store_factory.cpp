/*
 * Picks the credential backend once, when the store is opened, by asking a probe and acting on its
 * answer. A reachable service gives the libsecret store without a message; otherwise the probe's
 * reason and the file path form one line of text before the file store is created.
 */
#include "engine/net/credentials/credential_store_factory.h"

#include <fmt/format.h>

#include "engine/core/log/app_log.h"
#include "engine/net/credentials/file_credential_store.h"
#include "engine/net/credentials/secret_service_credential_store.h"

namespace lumora::net {

std::shared_ptr<ICredentialStore> OpenCredentialStore(
    const std::filesystem::path& fallback_file, CredentialWarning warn, std::function<SecretServiceCredentialStore::Reachability()> probe) {
  const auto reach = probe ? probe() : SecretServiceCredentialStore::Probe();
  if (reach.reachable) return std::make_shared<SecretServiceCredentialStore>();
  const std::string text = fmt::format("{}: keys and tokens are kept in {} instead", reach.reason,
                                       fallback_file.string());
  // A given callback replaces the log line; the text never goes to both.
  if (warn) {
    warn(text);
  } else {
    core::AppLog::Warning("credentials", text);
  }
  return std::make_shared<FileCredentialStore>(fallback_file);
}

}  // namespace lumora::net
