/*
 * Sends Wi-Fi credentials to a light in two requests. ProvisionAsync first obtains the base key,
 * then GETs accessory-info for the board type and build number, since both go into the key, and
 * only then encrypts the credentials and PUTs them to wifi-info. Failures before the PUT become
 * ElgatoSetupError; a PUT that ends without a reply becomes the unknown-outcome exception, because
 * the light may already have acted on it. The static helpers hold no state and can be used on
 * their own.
 */
#include "engine/lights/elgato/elgato_wifi_setup.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "engine/base/json/json_error.h"
#include "engine/base/text/hex_digits.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/model/argument_error.h"

namespace lumora::elgato {
namespace {

constexpr char kKeyMissing[] =
    "This light's Wi-Fi set-up key isn't configured, so Lumora can't send it the network details.";

std::string Resolve(const std::string& base, const char* relative) {
  return base.ends_with('/') ? base + relative : base + "/" + relative;
}

// "host:port" of "http://host:port/elgato/".
std::string AuthorityOf(const std::string& uri) {
  const auto scheme = uri.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const auto end = uri.find('/', start);
  return uri.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

ElgatoWifiSetup::ElgatoWifiSetup(std::shared_ptr<http::IHttpClient> http, BaseKeySource base_key)
    : http_(std::move(http)), base_key_(std::move(base_key)) {
  // Only the client is checked. An empty key source is accepted and later treated as a key that
  // isn't configured.
  if (!http_) throw core::ArgumentNullError("http");
}

std::optional<SetupKey> ElgatoWifiSetup::ParseBaseKey(std::string_view text) {
  // The exact length must be settled first, because the loop reads text[2 * i + 1] up to index 31.
  if (text.size() != 32) return std::nullopt;
  SetupKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = text::HexDigitValue(text[2 * i]);
    const int low = text::HexDigitValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    // Two digits make one byte, high digit first: "0f" gives 0 << 4 | 15, which is 15.
    key[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return key;
}

SetupKey ElgatoWifiSetup::DeriveKey(const SetupKey& base, int board_type, int build_number) {
  SetupKey key = base;
  // Only the low 16 bits of each number count. Board type 214 is 0x00D6, so byte 0 stays as it is
  // and byte 1 is XORed with 0xD6. Bytes 4 to 15 are never changed.
  key[0] ^= static_cast<std::uint8_t>((board_type >> 8) & 0xFF);
  key[1] ^= static_cast<std::uint8_t>(board_type & 0xFF);
  key[2] ^= static_cast<std::uint8_t>((build_number >> 8) & 0xFF);
  key[3] ^= static_cast<std::uint8_t>(build_number & 0xFF);
  return key;
}

std::vector<std::uint8_t> ElgatoWifiSetup::BuildRequestBody(
    const ElgatoWifiCredentials& credentials, const SetupKey& base, int board_type,
    int build_number, std::optional<std::span<const std::uint8_t>> iv) {
  std::vector<std::uint8_t> body(kIvLength);
  if (iv) {
    // The copy below trusts this length: a longer vector would write past the 16 bytes of the
    // body.
    if (iv->size() != kIvLength) {
      throw core::ArgumentError("iv", "The IV must be " + std::to_string(kIvLength) +
                                          " bytes, not " + std::to_string(iv->size()) + ".");
    }
    std::copy(iv->begin(), iv->end(), body.begin());
  } else if (RAND_bytes(body.data(), static_cast<int>(kIvLength)) != 1) {
    throw std::runtime_error("No random bytes for the set-up vector.");
  }
  const std::string json = ElgatoJsonContext::Serialize(credentials);
  std::vector<std::uint8_t> plain(json.begin(), json.end());
  // Rounds up to whole blocks: 49 bytes become 64, while 48 stay 48 with no extra block.
  plain.resize((plain.size() + 15) / 16 * 16, 0);
  const SetupKey key = DeriveKey(base, board_type, build_number);

  const std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, key.data(), body.data()) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    throw std::runtime_error("The set-up cipher could not be made.");
  }
  // Growing the body may move its storage, which is harmless here: the context took its own copy
  // of the vector during initialisation. Pointers into the body must be taken after this line.
  body.resize(kIvLength + plain.size());
  int written = 0;
  int last = 0;
  if (EVP_EncryptUpdate(ctx.get(), body.data() + kIvLength, &written, plain.data(),
                        static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), body.data() + kIvLength + written, &last) != 1 ||
      static_cast<std::size_t>(written + last) != plain.size()) {
    throw std::runtime_error("The set-up body could not be encrypted.");
  }
  return body;
}

core::Task<void> ElgatoWifiSetup::ProvisionAsync(std::string base_uri, std::string ssid,
                                                 std::string passphrase, int security_type,
                                                 core::CancellationToken token) {
  if (ssid.empty()) throw core::ArgumentError("ssid", "The value cannot be an empty string.");
  // Without the key the light could not read the body, and the user would wait for a light
  // that never joins: nothing is sent.
  const std::optional<std::string> base_text = base_key_ ? base_key_() : std::nullopt;
  const std::optional<SetupKey> base =
      base_text ? ParseBaseKey(*base_text) : std::optional<SetupKey>();
  // A missing text and a malformed one end here alike, before the first request.
  if (!base) throw ElgatoSetupError(kKeyMissing);

  const std::string authority = AuthorityOf(base_uri);
  const std::string info_url = Resolve(base_uri, "accessory-info");
  std::optional<AccessoryInfo> info;
  std::exception_ptr failure;
  std::string translated;
  try {
    const http::HttpResponse response =
        co_await http_->SendAsync({.method = "GET", .url = info_url}, token);
    // Inside the try, so that an error status from this read-only request also gets a message for
    // the user.
    http::EnsureSuccess(response, info_url);
    // Parsing is also inside the try: an answer that isn't the expected JSON suggests that
    // something other than a light is at this address.
    info = ElgatoJsonContext::ReadAccessoryInfo(response.body);
  } catch (const http::HttpTimeoutError&) {
    failure = std::current_exception();
    translated =
        "The light at " + authority + " didn't respond. Unplug it, plug it back in, and try again.";
  } catch (const http::HttpError&) {
    failure = std::current_exception();
    translated = "Couldn't reach the light at " + authority +
                 ". Check that you're on its Wi-Fi network, or unplug it and plug it back in.";
  } catch (const http::HttpStatusError&) {
    failure = std::current_exception();
    translated = "Couldn't reach the light at " + authority +
                 ". Check that you're on its Wi-Fi network, or unplug it and plug it back in.";
  } catch (const json::JsonError&) {
    failure = std::current_exception();
    translated = "No Elgato light found at " + authority +
                 ". Check that you're connected to the light's Wi-Fi network.";
  }
  if (failure) throw ElgatoSetupError(translated);
  // Both numbers are dereferenced for the key below, and a guessed value would give a key the
  // light doesn't share.
  if (!info || !info->HardwareBoardType || !info->FirmwareBuildNumber) {
    throw ElgatoSetupError(
        "Couldn't read the light's setup info. Check that you're on the light's Wi-Fi network.");
  }

  // No vector is passed, so each attempt draws a new one, and equal credentials give different
  // bodies.
  const std::vector<std::uint8_t> body =
      BuildRequestBody({.Ssid = ssid, .Passphrase = passphrase, .SecurityType = security_type},
                       *base, *info->HardwareBoardType, *info->FirmwareBuildNumber);
  const std::string wifi_url = Resolve(base_uri, "wifi-info");
  http::HttpResponse response;
  try {
    response = co_await http_->SendAsync({.method = "PUT",
                                          .url = wifi_url,
                                          .headers = {{"Content-Type", "application/octet-stream"}},
                                          .body = std::string(body.begin(), body.end())},
                                         token);
  } catch (const http::HttpTimeoutError&) {
    failure = std::current_exception();
    translated =
        "The light didn't reply, but it may have connected anyway. Rejoin your Wi-Fi network and "
        "check if it appears before retrying.";
  } catch (const http::HttpError&) {
    failure = std::current_exception();
    translated =
        "Connection lost while sending the Wi-Fi details, but the light may have connected "
        "anyway. Rejoin your Wi-Fi network and check if it appears.";
  }
  // The earlier check threw if a failure was set, so one found here can only come from the PUT.
  if (failure)
    throw ElgatoWifiSetupUnknownOutcomeException(translated, core::ExceptionMessage(failure));
  // Outside the try on purpose of meaning: an error status is a definite reply, so it isn't
  // reported as an unknown outcome.
  http::EnsureSuccess(response, wifi_url);
}

}  // namespace lumora::elgato
