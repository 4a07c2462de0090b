// Opens the engine's credential store: the Secret Service when one is reachable, otherwise a
// secrets file of its own beside the settings, said once in a Warning line.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "engine/net/credentials/credential_store.h"
#include "engine/net/credentials/secret_service_credential_store.h"

namespace lumora::net {

using CredentialWarning = std::function<void(std::string_view text)>;

// The fallback file's name, in the settings file's folder.
inline constexpr char kSecretsFileName[] = "secrets.json";

// `fallback_file` is where secrets go without a Secret Service. `warn` receives the one line
// about a missing Secret Service; by default it goes to the application log as a Warning in the
// category "credentials". `probe` asks whether a Secret Service is reachable (tests answer it
// themselves).
std::shared_ptr<ICredentialStore> OpenCredentialStore(
    const std::filesystem::path& fallback_file, CredentialWarning warn = {},
    std::function<SecretServiceCredentialStore::Reachability()> probe = {});

}  // namespace lumora::net
