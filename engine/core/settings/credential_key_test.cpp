/*
 * Checks a table of settings keys against whether each should count as naming a credential.
 */
#include "engine/core/settings/credential_key.h"

#include <gtest/gtest.h>

namespace lumora::core {
namespace {

TEST(CredentialKeyTest, TellsCredentialKeysFromOthers) {
  // The hits cover a case change ("localKey"), punctuation ("api_key", "refresh-tokens") and
  // unbroken capitals ("PASSWORD"). Among the misses, "KeepConnected" only begins like a listed
  // word, and an empty key has no word to match.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"hue.bridge.001788.username", true},
      {"tuya.device.x.localKey", true},
      {"ha.server.1.accessToken", true},
      {"mesh.netKey", true},
      {"amaran.cloud.PASSWORD", true},
      {"wled.api_key", true},
      {"cloud.refresh-tokens", true},
      {"wifi.passphrase", true},
      {"Onboarding_Finished", false},
      {"Lights_KeepConnected", false},
      {"light.abc.brightness", false},
      {"lightgroup.g1.members", false},
      {"scene.s1.name", false},
      {"", false},
  };
  for (const auto& [key, expected] : cases) EXPECT_EQ(NamesCredential(key), expected) << key;
}

}  // namespace
}  // namespace lumora::core
