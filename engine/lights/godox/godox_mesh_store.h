// The engine's own Godox mesh: one network key and one application key, minted on the first
// pairing and reused for every later one, and the next free unicast address. The keys live in
// the credential store; a copy in the settings from an earlier version moves there and leaves
// the settings only once the store has persisted it. A store that cannot be asked is never taken
// for "no key": nothing is minted then, so a locked keyring never starts a second mesh.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/error_type.h"
#include "engine/net/credentials/credential_store.h"
#include "engine/net/mesh/mesh_crypto.h"

namespace lumora::godox {

struct GodoxMeshCredentials {
  mesh::Bytes NetKey;
  mesh::Bytes AppKey;
  friend bool operator==(const GodoxMeshCredentials&, const GodoxMeshCredentials&) = default;
  // Names the members only; never the key bytes.
  std::string ToString() const;
};

// The credential store could not be asked, so the mesh keys are not known.
LUMORA_ERROR_TYPE(GodoxMeshKeysUnavailable, std::runtime_error);

class GodoxMeshStore {
 public:
  static constexpr std::string_view kNetKey = "lights.godox.mesh.netkey";
  static constexpr std::string_view kAppKey = "lights.godox.mesh.appkey";
  static constexpr std::string_view kNextUnicast = "lights.godox.mesh.nextunicast";
  // The record under which each key sits in the credential store.
  static constexpr std::string_view kRecord = "mesh";

  using RandomSource = std::function<void(std::uint8_t* out, std::size_t count)>;
  using InfoLog = std::function<void(std::string_view text)>;

  // `random` defaults to the cryptographic source; `info` to the application log.
  GodoxMeshStore(core::ISettingsService& settings,
                 std::shared_ptr<net::ICredentialStore> credentials, RandomSource random = {},
                 InfoLog info = {});

  // The mesh keys, minted and stored first when the store answered that one is absent or
  // unreadable. Throws GodoxMeshKeysUnavailable when the store cannot be asked or keep them.
  GodoxMeshCredentials Credentials();
  std::uint16_t NextUnicast();

  enum class KeyState { kFound, kMissing, kUnavailable };
  struct KeyRead {
    KeyState state = KeyState::kMissing;
    mesh::Bytes key;
  };
  KeyRead ReadKey(std::string_view key);

  // Exactly 32 hexadecimal digits, or none.
  static std::optional<mesh::Bytes> DecodeKey(std::string_view text);

 private:
  core::ISettingsService& settings_;
  std::shared_ptr<net::ICredentialStore> credentials_;
  RandomSource random_;
  InfoLog info_;
  std::mutex lock_;
};

}  // namespace lumora::godox
