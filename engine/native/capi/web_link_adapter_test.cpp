/*
 * Covers the campaign tagging by itself and then the adapter that uses it, comparing whole
 * addresses where the text matters. The adapter runs on in-memory settings, so the built-in
 * defaults hold until a test sets a key. The campaign's platform comes from static client identity
 * state that the tests share, so a test that changes it has to reset it.
 */
#include "engine/native/capi/web_link_adapter.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/native/capi/link_tagging.h"
#include "engine/telemetry/client_identity.h"
#include "testing/in_memory_settings.h"

namespace lumora::capi {
namespace {

// Repeated parameters are rewritten one by one, not merged: utm_source=y&utm_source=z gives
// utm_source=lumora twice, and nothing is appended because both names are already there.
TEST(LinkTaggingTest, SetsTheCampaignParameters) {
  struct Case {
    const char* address;
    const char* tagged;
  };
  const Case cases[] = {
      // No query: exactly the two parameters, source first.
      {"https://example.com/help",
       "https://example.com/help?utm_source=lumora&utm_campaign=2.0.0_linux"},
      // Present ones are replaced in place, others keep their order before the appended ones.
      {"https://example.com/?a=1&utm_source=old&b=2",
       "https://example.com/?a=1&utm_source=lumora&b=2&utm_campaign=2.0.0_linux"},
      {"https://example.com/?utm_campaign=x&utm_source=y&utm_source=z",
       "https://example.com/?utm_campaign=2.0.0_linux&utm_source=lumora&utm_source=lumora"},
      // The fragment stays after the query.
      {"https://example.com/terms#terms-eula",
       "https://example.com/terms?utm_source=lumora&utm_campaign=2.0.0_linux#terms-eula"},
      // Values are decoded and written back in form encoding; empty pieces fall away.
      {"https://example.com/?q=a%20b+c&&flag&u=%C3%BC",
       "https://example.com/?q=a+b+c&flag&u=%C3%BC&utm_source=lumora&utm_campaign=2.0.0_linux"},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkTagging::TrackingUri(c.address), c.tagged);
}

TEST(LinkTaggingTest, TheCampaignFollowsTheClientIdentity) {
  using telemetry::ClientIdentity;
  // Platforms 0 and 3 share the linux campaign, while 2 and 6 have their own.
  const struct {
    std::int32_t platform;
    const char* campaign;
  } cases[] = {{0, "2.0.0_linux"}, {3, "2.0.0_linux"}, {2, "2.0.0_macos"}, {6, "2.0.0_ios"}};
  for (const auto& c : cases) {
    ClientIdentity::SetPlatform(c.platform);
    EXPECT_EQ(LinkTagging::TrackingUri("https://example.com/"),
              std::string("https://example.com/?utm_source=lumora&utm_campaign=") + c.campaign)
        << c.platform;
  }
  // Without this the last platform set, 6, would stay in force and later tests that expect a linux
  // campaign would see ios.
  ClientIdentity::ResetForTesting();
}

class WebLinkAdapterTest : public ::testing::Test {
 protected:
  // Declared before links_, which keeps a reference to it: members are built in this order and
  // destroyed in reverse.
  lumora::testing::InMemorySettingsService settings_;
  WebLinkAdapter links_{settings_};
};

TEST_F(WebLinkAdapterTest, MakerPagesAreTaggedAndBrandPagesAreNot) {
  const std::string campaign = "utm_source=lumora&utm_campaign=2.0.0_linux";
  EXPECT_EQ(links_.Changelog(), "https://www.kivo.com/support/lumora/release-notes?" + campaign);
  EXPECT_EQ(links_.Help(), "https://www.kivo.com/support/lumora?" + campaign);
  EXPECT_EQ(links_.Privacy(), "https://www.kivo.com/privacy?" + campaign);
  // The path goes in as "/terms#terms-eula", and the query has to land before the "#", since
  // anything after it would belong to the fragment.
  EXPECT_EQ(links_.Terms(), "https://www.kivo.com/terms?" + campaign + "#terms-eula");
  EXPECT_EQ(links_.Community(), "https://www.kivo.com/?" + campaign + "#kivo-community");

  // Brand pages are checked by scheme and by the absence of "utm_" only, so an address in the
  // table can change without touching this test.
  for (const char* key : {"amaran", "elgato", "godox", "razer", "tuya", "hue", "homeassistant"}) {
    const std::string page = links_.BrandSupport(key);
    EXPECT_TRUE(page.starts_with("https://")) << key;
    EXPECT_EQ(page.find("utm_"), std::string::npos) << key;
  }
  EXPECT_EQ(links_.GuideLink("tinytuya"), links_.BrandSupport("tuya"));
  EXPECT_NE(links_.GuideLink("platform"), links_.GuideLink("tinytuya"));
}

// Wrong case, a trailing space and an empty key all miss, and so does a key of the other table:
// "platform" is no brand and "tuya" is no guide.
TEST_F(WebLinkAdapterTest, KeysAreExact) {
  for (const char* key : {"Elgato", "elgato ", "", "platform", "tinytuya"}) {
    EXPECT_EQ(links_.BrandSupport(key), "") << key;
  }
  for (const char* key : {"Platform", "tuya", ""}) EXPECT_EQ(links_.GuideLink(key), "") << key;
}

TEST_F(WebLinkAdapterTest, AddressesComeFromTheSettingsWhenSet) {
  // Stored with a trailing slash on purpose: the expected privacy address has a single slash
  // before "privacy", which proves the stripping.
  settings_.Set(WebLinkAdapter::kMakerSiteKey, std::string_view("https://staging.example.org/"));
  settings_.Set(WebLinkAdapter::BrandKey("hue"), std::string_view("https://hue.example.org/help"));
  EXPECT_EQ(links_.Privacy(),
            "https://staging.example.org/privacy?utm_source=lumora&utm_campaign=2.0.0_linux");
  EXPECT_EQ(links_.BrandSupport("hue"), "https://hue.example.org/help");
  // A setting never opens a key outside the lists.
  settings_.Set(WebLinkAdapter::BrandKey("other"), std::string_view("https://other.example.org"));
  EXPECT_EQ(links_.BrandSupport("other"), "");
}

}  // namespace
}  // namespace lumora::capi
