#include "engine/lights/godox/godox_mesh_store.h"

#include <openssl/rand.h>

#include <charconv>

#include "engine/core/log/app_log.h"
#include "engine/core/model/argument_error.h"
#include "engine/net/mesh/hex_util.h"

namespace lumora::godox {

namespace {

using net::CredentialState;
using net::CredentialWrite;

constexpr std::size_t kKeyBytes = 16;

void CryptoRandom(std::uint8_t* out, std::size_t count) {
  if (RAND_bytes(out, static_cast<int>(count)) != 1) {
    throw std::runtime_error("No random bytes for a new Godox mesh key.");
  }
}

}  // namespace

std::string GodoxMeshCredentials::ToString() const {
  return "GodoxMeshCredentials { NetKey = Byte[], AppKey = Byte[] }";
}

GodoxMeshStore::GodoxMeshStore(core::ISettingsService& settings,
                               std::shared_ptr<net::ICredentialStore> credentials,
                               RandomSource random, InfoLog info)
    : settings_(settings),
      credentials_(std::move(credentials)),
      random_(std::move(random)),
      info_(std::move(info)) {
  if (!credentials_) throw core::ArgumentNullError("credentials");
  if (!random_) random_ = CryptoRandom;
  if (!info_) info_ = [](std::string_view text) { core::AppLog::Info("Godox", text); };
}

std::optional<mesh::Bytes> GodoxMeshStore::DecodeKey(std::string_view text) {
  if (text.size() != 2 * kKeyBytes) return std::nullopt;
  mesh::Bytes key(kKeyBytes);
  for (std::size_t i = 0; i < kKeyBytes; ++i) {
    const char* pair = text.data() + 2 * i;
    const auto [stop, error] = std::from_chars(pair, pair + 2, key[i], 16);
    if (error != std::errc() || stop != pair + 2) return std::nullopt;
  }
  return key;
}

GodoxMeshStore::KeyRead GodoxMeshStore::ReadKey(std::string_view key) {
  const net::CredentialLookup stored = credentials_->Read(key, kRecord);
  if (stored.Found()) {
    if (auto bytes = DecodeKey(stored.secret)) return {KeyState::kFound, std::move(*bytes)};
  }
  // A copy an earlier version kept in the settings.
  const std::optional<mesh::Bytes> legacy = DecodeKey(settings_.GetText(key).value_or(""));
  if (stored.state == CredentialState::kUnavailable) {
    if (legacy) return {KeyState::kFound, *legacy};
    return {KeyState::kUnavailable, {}};
  }
  if (!legacy) return {KeyState::kMissing, {}};
  if (credentials_->Store(key, kRecord, mesh::HexUtil::ToHex(*legacy)) ==
      CredentialWrite::kPersisted) {
    settings_.Delete(key);
  }
  return {KeyState::kFound, *legacy};
}

GodoxMeshCredentials GodoxMeshStore::Credentials() {
  std::lock_guard guard(lock_);
  KeyRead net = ReadKey(kNetKey);
  KeyRead app = ReadKey(kAppKey);
  if (net.state == KeyState::kUnavailable || app.state == KeyState::kUnavailable) {
    throw GodoxMeshKeysUnavailable(
        "The Godox mesh keys cannot be read because the credential store is not available; "
        "unlock it and try again.");
  }
  if (net.state == KeyState::kFound && app.state == KeyState::kFound) {
    return {std::move(net.key), std::move(app.key)};
  }
  GodoxMeshCredentials minted{mesh::Bytes(kKeyBytes), mesh::Bytes(kKeyBytes)};
  random_(minted.NetKey.data(), kKeyBytes);
  random_(minted.AppKey.data(), kKeyBytes);
  for (auto [name, bytes] : {std::pair{kNetKey, &minted.NetKey}, {kAppKey, &minted.AppKey}}) {
    const CredentialWrite written =
        credentials_->Store(name, kRecord, mesh::HexUtil::ToHex(*bytes));
    if (written == CredentialWrite::kUnavailable) {
      throw GodoxMeshKeysUnavailable(
          "The new Godox mesh keys could not be kept because the credential store is not "
          "available; unlock it and try again.");
    }
    // A malformed copy in the settings has nothing left to say once the store keeps the key.
    if (written == CredentialWrite::kPersisted && settings_.GetText(name)) settings_.Delete(name);
  }
  info_("[godox] minted a new mesh: every light paired from now on joins it.");
  return minted;
}

std::uint16_t GodoxMeshStore::NextUnicast() {
  const std::int64_t value = settings_.Get(kNextUnicast, std::int64_t{0});
  if (value < 0 || value > 0xFFFF) return 0xFFFF;
  return static_cast<std::uint16_t>(value);
}

}  // namespace lumora::godox
