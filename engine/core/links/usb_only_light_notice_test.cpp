/*
 * Table-driven checks of the USB-only notice and of the environment switch for real light
 * discovery. Sightings are a local struct, since the notice is a template over the record type,
 * and lights are mocks with a chosen brand, model and connectivity. Each case runs under a trace
 * with its name or value, so a failure shows which row broke.
 */
#include "engine/core/links/usb_only_light_notice.h"

#include <gtest/gtest.h>

#include "engine/core/links/real_light_discovery.h"
#include "engine/core/model/mock_light_base.h"

namespace lumora::core {
namespace {

struct Sighting {
  LightBrand Brand = LightBrand::Litra;
  std::optional<std::string> Model{};
  bool UsbOnly = false;
};

// Builds a light that counts as present, with the three properties that the notice compares. The
// local class overrides Model so that it returns exactly the text given here.
std::shared_ptr<ILight> Present(LightBrand brand, std::string model, core::Connectivity via) {
  class Light final : public MockLightBase {
   public:
    // The base is initialised before the member, so both reads of the parameter happen before it
    // is moved from.
    Light(std::string model) : MockLightBase("id-" + model, model), model_(std::move(model)) {}
    std::optional<std::string> Model() const override { return model_; }

   private:
    std::string model_;
  };
  auto light = std::make_shared<Light>(std::move(model));
  light->SetBrand(brand);
  light->SetConnectivity(via);
  return light;
}

TEST(UsbOnlyLightNoticeTest, Unconnected) {
  // Aggregate order is Brand, Model, UsbOnly. Each of the first three sightings fails exactly one
  // condition of IsAbout; beam and glow meet them all.
  const Sighting no_model{LightBrand::Litra, std::nullopt, true};
  const Sighting blank_model{LightBrand::Litra, "", true};
  const Sighting not_usb_only{LightBrand::Litra, "Litra Beam", false};
  const Sighting beam{LightBrand::Litra, "Litra Beam", true};
  const Sighting glow{LightBrand::Litra, "Litra Glow", true};
  struct Case {
    const char* name;
    std::vector<Sighting> sightings;
    std::vector<std::shared_ptr<ILight>> lights;
    std::optional<std::string> model;  // of the sighting expected, none for no notice
  };
  // The connected cases vary one property at a time: connectivity, then brand. Either mismatch
  // leaves the beam unconnected, so the notice still appears.
  const Case cases[] = {
      {"no sightings", {}, {}, std::nullopt},
      {"without a model or not USB-only", {no_model, blank_model, not_usb_only}, {}, std::nullopt},
      {"first qualifying sighting", {not_usb_only, beam, glow}, {}, "Litra Beam"},
      {"present over USB",
       {beam},
       {Present(LightBrand::Litra, "Litra Beam", Connectivity::Usb)},
       std::nullopt},
      {"present over Wi-Fi only",
       {beam},
       {Present(LightBrand::Litra, "Litra Beam", Connectivity::WiFi)},
       "Litra Beam"},
      {"other brand over USB",
       {beam},
       {Present(LightBrand::Elgato, "Litra Beam", Connectivity::Usb)},
       "Litra Beam"},
      {"skips the connected one",
       {beam, glow},
       {Present(LightBrand::Litra, "Litra Beam", Connectivity::Usb)},
       "Litra Glow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result points into the case's own vector, so it is valid only while the case lives.
    const Sighting* s = UsbOnlyLightNotice::Unconnected(c.sightings, c.lights);
    EXPECT_EQ(s ? s->Model : std::nullopt, c.model);
  }
  // The type is spelled out because a bare nullptr gives the template nothing to deduce from.
  EXPECT_FALSE(UsbOnlyLightNotice::IsAbout<Sighting>(nullptr));
}

TEST(UsbOnlyLightNoticeTest, TitleNamesBrandAndModel) {
  const BrandName elgato[] = {{LightBrand::Elgato, "Elgato"}};
  const BrandNames brands(elgato);
  EXPECT_EQ(UsbOnlyLightNotice::Title(brands, Sighting{LightBrand::Elgato, "Key Light Neo", true}),
            "Elgato Key Light Neo found on Wi-Fi");
}

TEST(RealLightDiscoveryTest, SuppressedOnlyByExactlyOne) {
  struct Case {
    std::optional<std::string> value;
    bool suppressed;
  };
  // The comparison is on the exact text: "01" and " 1" do not count as "1", and unset differs from
  // empty only in the trace.
  for (const Case& c : {Case{"1", true}, Case{std::nullopt, false}, Case{"yes", false},
                        Case{"01", false}, Case{" 1", false}, Case{"", false}}) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    // Answers only for the expected variable name, so the "1" case also fails if the code asks for
    // another one.
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      return name == "LUMORA_UITEST_NO_REAL_LIGHTS" ? c.value : std::nullopt;
    };
    EXPECT_EQ(RealLightDiscovery::Suppressed(env), c.suppressed);
  }
}

}  // namespace
}  // namespace lumora::core
