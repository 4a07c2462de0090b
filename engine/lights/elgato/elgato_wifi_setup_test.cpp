/*
 * Tests the set-up at two levels. The static helpers are checked with fixed keys and vectors, and
 * the bodies are decrypted again with OpenSSL to compare the plain text. The fixture then runs
 * ProvisionAsync over real HTTP against a fake light on a loopback address, and looks at the
 * requests the light recorded or at the message of the exception.
 */
#include "engine/lights/elgato/elgato_wifi_setup.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/elgato/fake_elgato_light.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;

// Each byte equals its own index, so a changed or misplaced byte shows at once. kBaseText is the
// same key in text form.
SetupKey Base() {
  SetupKey key{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
  return key;
}
constexpr char kBaseText[] = "000102030405060708090a0b0c0d0e0f";

// What the light does with the body: AES-128-CBC without padding under the key it derives.
std::string Decrypt(const std::vector<std::uint8_t>& body, const SetupKey& key) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The first 16 bytes of the body serve as the vector, and the ciphertext starts right behind
  // them.
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key.data(), body.data());
  // Must match the encrypting side: with padding on, the final step would check the zero bytes as
  // padding and fail.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string plain(body.size() - 16, '\0');
  int n = 0;
  int last = 0;
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, body.data() + 16,
                    static_cast<int>(body.size() - 16));
  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  plain.resize(static_cast<std::size_t>(n + last));
  return plain;
}

TEST(ElgatoWifiSetupTest, TheKeyIsTheBaseWithBoardTypeAndBuildNumberXoredIn) {
  // Board type 214 is 0x00D6, build 218 is 0x00DA, 0x1234 puts bytes into both positions.
  const SetupKey key = ElgatoWifiSetup::DeriveKey(Base(), 214, 0x1234);
  // The high byte of 214 is zero, so this byte keeps its base value; the three below become 0xD7,
  // 0x10 and 0x37.
  EXPECT_EQ(key[0], 0x00);
  EXPECT_EQ(key[1], 0x01 ^ 0xD6);
  EXPECT_EQ(key[2], 0x02 ^ 0x12);
  EXPECT_EQ(key[3], 0x03 ^ 0x34);
  for (std::size_t i = 4; i < key.size(); ++i) EXPECT_EQ(key[i], i);
}

TEST(ElgatoWifiSetupTest, OnlyThirtyTwoHexDigitsAreABase) {
  EXPECT_EQ(ElgatoWifiSetup::ParseBaseKey(kBaseText), Base());
  EXPECT_EQ(ElgatoWifiSetup::ParseBaseKey("000102030405060708090A0B0C0D0E0F"), Base());
  // In order: empty, 31 digits, 33 digits, a letter beyond f, and a leading blank. The last two
  // have the right length, so only the digit check can refuse them.
  for (const char* bad :
       {"", "000102030405060708090a0b0c0d0e0", "000102030405060708090a0b0c0d0e0f0",
        "000102030405060708090a0b0c0d0e0g", " 00102030405060708090a0b0c0d0e0f"}) {
    EXPECT_EQ(ElgatoWifiSetup::ParseBaseKey(bad), std::nullopt) << bad;
  }
}

TEST(ElgatoWifiSetupTest, TheBodyIsTheVectorAndTheZeroPaddedCredentials) {
  // {"ssid":"Home","passphrase":"","securityType":0} is 48 bytes, one more passphrase byte 49.
  const std::vector<std::uint8_t> iv(16, 0x5A);
  // The two cases sit on either side of a block boundary: 48 bytes need no padding, 49 grow to 64.
  // The leading 16 is the vector.
  const std::vector<std::pair<ElgatoWifiCredentials, std::size_t>> cases = {
      {{"Home", "", 0}, 16 + 48},
      {{"Home", "x", 2}, 16 + 64},
  };
  for (const auto& [credentials, size] : cases) {
    const auto body = ElgatoWifiSetup::BuildRequestBody(credentials, Base(), 214, 218, iv);
    // An assertion, not an expectation, since the comparison and decryption below read the body by
    // these lengths.
    ASSERT_EQ(body.size(), size);
    EXPECT_TRUE(std::equal(iv.begin(), iv.end(), body.begin()));
    std::string json = ElgatoJsonContext::Serialize(credentials);
    // Grows the expected JSON with zero bytes to the ciphertext length, so the comparison covers
    // the padding too.
    json.resize(size - 16, '\0');
    EXPECT_EQ(Decrypt(body, ElgatoWifiSetup::DeriveKey(Base(), 214, 218)), json);
  }
}

TEST(ElgatoWifiSetupTest, TwoBodiesDifferInTheirVectorAndCiphertext) {
  const ElgatoWifiCredentials credentials{"Home", "secret", 2};
  const auto a = ElgatoWifiSetup::BuildRequestBody(credentials, Base(), 214, 218);
  const auto b = ElgatoWifiSetup::BuildRequestBody(credentials, Base(), 214, 218);
  // Random 16-byte vectors could in theory be equal, but the chance is negligible.
  EXPECT_FALSE(std::equal(a.begin(), a.begin() + 16, b.begin()));
  // CBC mixes the vector into the first block and each block into the next, so the same
  // credentials encrypt differently.
  EXPECT_FALSE(std::equal(a.begin() + 16, a.end(), b.begin() + 16));
}

TEST(ElgatoWifiSetupTest, AFifteenByteVectorIsRefused) {
  const std::vector<std::uint8_t> iv(15, 0);
  try {
    ElgatoWifiSetup::BuildRequestBody({"Home", "", 0}, Base(), 1, 1, iv);
    // Reached only when nothing was thrown; without it, an accepted vector would let the test
    // pass.
    FAIL() << "a 15-byte vector was taken";
  } catch (const core::ArgumentError& e) {
    EXPECT_EQ(e.ParamName(), "iv");
    EXPECT_STREQ(e.what(), "The IV must be 16 bytes, not 15. (Parameter 'iv')");
  }
}

// Gives each test its own runtime, client factory and fake light. Provision runs one complete
// set-up, blocking until it ends, and turns the outcome into text: empty on success, otherwise the
// exception's message. Tests can thus compare one string, but the exception's type isn't checked.
class ElgatoWifiSetupProvisionTest : public ::testing::Test {
 protected:
  std::string Provision(std::optional<std::string> base, const std::string& passphrase = "pw") {
    // The two-second timeout must stay below the 3000 ms delay of the slow-light case, or that
    // case would no longer time out.
    ElgatoWifiSetup setup(http_.Make({.timeout = 2s}), [base] { return base; });
    try {
      core::BlockOn(runtime_.GetExecutor(),
                    setup.ProvisionAsync(light_.BaseUri(), "Home", passphrase, 2, {}));
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  std::string Authority() const { return light_.Address() + ":" + std::to_string(light_.Port()); }

  core::Runtime runtime_{2};
  http::CurlHttpClientFactory http_;
  testing::FakeElgatoLight light_{"127.0.0.91"};
};

TEST_F(ElgatoWifiSetupProvisionTest, ThePutDecryptsToTheCredentials) {
  EXPECT_EQ(Provision(kBaseText), "");
  const auto puts = light_.Puts();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].target, "/elgato/wifi-info");
  EXPECT_EQ(puts[0].Header("Content-Type"), "application/octet-stream");
  const std::vector<std::uint8_t> body(puts[0].body.begin(), puts[0].body.end());
  // The JSON with "pw" is 50 bytes, padded to 64, after the 16-byte vector.
  ASSERT_EQ(body.size(), 16u + 64u);
  const auto info = light_.GetInfo();
  std::string expected = R"({"ssid":"Home","passphrase":"pw","securityType":2})";
  expected.resize(64, '\0');
  // The key is derived from the numbers the fake light itself reports, so a match shows that the
  // set-up used the fetched values.
  EXPECT_EQ(Decrypt(body, ElgatoWifiSetup::DeriveKey(Base(), *info.hardware_board_type,
                                                     info.firmware_build_number)),
            expected);
}

TEST_F(ElgatoWifiSetupProvisionTest, WithoutAUsableBaseNothingIsSent) {
  const std::string missing =
      "This light's Wi-Fi set-up key isn't configured, so Lumora can't send it the network "
      "details.";
  // An absent base and an unreadable one must give the same message.
  for (const std::optional<std::string>& base :
       {std::optional<std::string>(), std::optional<std::string>("not hex")}) {
    EXPECT_EQ(Provision(base), missing);
  }
  // Counts every request, so even the harmless GET must not have gone out.
  EXPECT_TRUE(light_.Requests().empty());
}

TEST_F(ElgatoWifiSetupProvisionTest, FailuresAreTranslatedForTheUser) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string text;
  };
  // The dropped connection applies to wifi-info alone, so the GET succeeds and the
  // uncertain-outcome text appears. The slow light already times out on the GET, hence the plain
  // advice to unplug it.
  const std::vector<Case> cases = {
      {"an error status", [&] { light_.SetStatus("accessory-info", 500); },
       "Couldn't reach the light at " + Authority() +
           ". Check that you're on its Wi-Fi network, or unplug it and plug it back in."},
      {"no JSON", [&] { light_.SetBody("accessory-info", "<html>"); },
       "No Elgato light found at " + Authority() +
           ". Check that you're connected to the light's Wi-Fi network."},
      {"no board type",
       [&] {
         auto info = light_.GetInfo();
         info.hardware_board_type.reset();
         light_.SetInfo(info);
       },
       "Couldn't read the light's setup info. Check that you're on the light's Wi-Fi network."},
      {"a dropped PUT", [&] { light_.SetDropConnections("wifi-info", true); },
       "Connection lost while sending the Wi-Fi details, but the light may have connected "
       "anyway. Rejoin your Wi-Fi network and check if it appears."},
      {"a slow light", [&] { light_.SetDelay(3000ms); },
       "The light at " + Authority() +
           " didn't respond. Unplug it, plug it back in, and try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one light, so every setting is put back first. Otherwise the status 500 of
    // the first case would hide the later ones.
    testing::FakeElgatoLight::Info fresh;
    light_.SetInfo(fresh);
    light_.SetStatus("accessory-info", std::nullopt);
    light_.SetBody("accessory-info", std::nullopt);
    light_.SetDropConnections("wifi-info", false);
    light_.SetDelay(0ms);
    c.arrange();
    EXPECT_EQ(Provision(kBaseText), c.text);
  }
}

}  // namespace
}  // namespace lumora::elgato
