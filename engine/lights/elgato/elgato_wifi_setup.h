// Hands a new Elgato light, reached on its own set-up network, the home network's name and
// passphrase: the credentials JSON zero-padded to whole AES blocks, encrypted with AES-128-CBC
// under a key built for this light, behind a random initialisation vector, sent as one PUT to
// "wifi-info".
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"
#include "engine/lights/elgato/elgato_records.h"
#include "engine/lights/kit/error_type.h"
#include "engine/net/http/i_http_client.h"

namespace lumora::elgato {

// The setting that holds the set-up key's base value: 32 hexadecimal digits. Its name ends in
// "Key", so the settings trace never shows its value.
inline constexpr char kSetupBaseKeySetting[] = "ElgatoSetup_BaseKey";

// A provisioning step that failed in a way the user can act on; the message is for the user.
LUMORA_ERROR_TYPE(ElgatoSetupError, std::runtime_error);

// The credentials may have reached the light: the caller goes on to wait for it.
class ElgatoWifiSetupUnknownOutcomeException : public std::runtime_error {
 public:
  ElgatoWifiSetupUnknownOutcomeException(const std::string& message, std::string inner)
      : std::runtime_error(message), inner_(std::move(inner)) {}
  const std::string& Inner() const noexcept { return inner_; }

 private:
  std::string inner_;
};

using SetupKey = std::array<std::uint8_t, 16>;

class ElgatoWifiSetup {
 public:
  static constexpr std::size_t kIvLength = 16;
  // Reads the base value each time a light is provisioned; none when it is not configured.
  using BaseKeySource = std::function<std::optional<std::string>()>;

  // A null client is an argument error naming "http".
  ElgatoWifiSetup(std::shared_ptr<http::IHttpClient> http, BaseKeySource base_key);

  // Completes when the light accepted the credentials. Fails before anything is sent when no
  // usable base value is configured.
  core::Task<void> ProvisionAsync(std::string base_uri, std::string ssid, std::string passphrase,
                                  int security_type, core::CancellationToken token);

  // The body: the vector (drawn at random when none is given) and the ciphertext.
  static std::vector<std::uint8_t> BuildRequestBody(
      const ElgatoWifiCredentials& credentials, const SetupKey& base, int board_type,
      int build_number, std::optional<std::span<const std::uint8_t>> iv = std::nullopt);
  // The base value of 32 hexadecimal digits; none for anything else.
  static std::optional<SetupKey> ParseBaseKey(std::string_view text);
  // This project's own rule, unconfirmed until a real light confirms it: the base with bytes
  // 0-1 XOR the board type and bytes 2-3 XOR the build number, each 16-bit big-endian.
  static SetupKey DeriveKey(const SetupKey& base, int board_type, int build_number);

 private:
  const std::shared_ptr<http::IHttpClient> http_;
  const BaseKeySource base_key_;
};

}  // namespace lumora::elgato
