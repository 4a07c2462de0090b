/*
 * Checks the provider table at two levels: the engine's real registry, with its orders, start
 * exports and brand names, and small registries built here from kLamp and kLantern. The runtime
 * tests cover sorting and the refusals that throw std::invalid_argument. The static_asserts at the
 * end run the declaration checks while the file compiles, so a wrong result there stops the build
 * instead of failing a test.
 */
#include "engine/lights/maker_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::lights {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<std::string> Names(const MakerTable& table) {
  std::vector<std::string> out;
  for (const TableEntry& entry : table.Entries()) out.push_back(entry.maker.name);
  return out;
}

TEST(MakerTableTest, TheEnginesOrdersAreMadeFromTheMakersDeclarations) {
  const MakerRegistry& engine = EngineMakers();
  EXPECT_THAT(engine.discovery, ElementsAre("Elgato", "Elgato USB", "Litra", "Razer", "WLED",
                                            "Hue", "Home Assistant", "Tuya"));
  EXPECT_THAT(engine.bluetooth, ElementsAre("amaran", "Neewer", "Godox"));
  EXPECT_THAT(engine.removal, ElementsAre("amaran", "Godox", "Hue", "Home Assistant", "Tuya"));
  EXPECT_THAT(engine.saved_connections, ElementsAre("Hue", "Home Assistant"));
  // This order has its own ranks: Litra leads here, although Elgato USB stands before it in the
  // discovery order.
  EXPECT_THAT(engine.usb_access, ElementsAre("Litra", "Elgato USB"));

  // Every maker's factory builds the maker it declares, in the start orders' sequence.
  const MakerTable table = MakerTable::Engine();
  std::vector<std::string> starts(engine.discovery.begin(), engine.discovery.end());
  starts.insert(starts.end(), engine.bluetooth.begin(), engine.bluetooth.end());
  // Of drops empty slots, so this equality also shows that no name in the start orders lacks a
  // maker.
  EXPECT_THAT(Names(table), ElementsAreArray(starts));
  EXPECT_THAT(table.RemovalOrder(), ElementsAreArray(engine.removal));
  EXPECT_THAT(table.SavedConnectionOrder(), ElementsAreArray(engine.saved_connections));
}

TEST(MakerTableTest, TheAppStartsTheMakersAtTheirMomentInTheEnginesOrder) {
  struct Case {
    AppStart moment;
    std::vector<std::string_view> functions;
  };
  const Case cases[] = {
      {AppStart::kNetwork,
       {"lm_start_elgato", "lm_start_razer", "lm_start_wled", "lm_start_hue", "lm_start_ha",
        "lm_start_tuya"}},
      {AppStart::kUsbAccess, {"lm_start_litra", "lm_start_elgato_usb"}},
      {AppStart::kBluetooth, {"lm_start_amaran", "lm_start_neewer", "lm_start_godox"}},
  };
  for (const Case& c : cases) {
    // The network case expects six of the eight discovery makers, because the two in the USB order
    // are filtered out.
    EXPECT_THAT(StartFunctions(EngineMakers(), c.moment), ElementsAreArray(c.functions))
        << static_cast<int>(c.moment);
  }
}

Maker Named(std::string name) {
  Maker maker;
  maker.name = std::move(name);
  // Of refuses a maker whose build function is empty, so a stub is set; making the table stores it
  // without calling it.
  maker.build = [](const MakerServices&) { return MakerParts{}; };
  return maker;
}

Maker Lamp() { return Named("Lamp"); }
Maker Lantern() { return Named("Lantern"); }
// A factory that returns a name other than the "Lamp" it is declared under below.
Maker Misnamed() { return Named("Torch"); }

// Ranks need not be consecutive. 20 here against 10 for kLantern puts Lantern first, although the
// tests list Lamp first, so the result can't come from listing order.
constexpr MakerDeclaration kLamp{.name = "Lamp",
                                 .factory = &Lamp,
                                 .start_function = "lm_start_lamp",
                                 .places = {.discovery = 20, .removal = 1}};
constexpr MakerDeclaration kLantern{.name = "Lantern",
                                    .factory = &Lantern,
                                    .start_function = "lm_start_lantern",
                                    .places = {.discovery = 10}};

TEST(MakerTableTest, ATableOfItsOwnPlacesItsMakersByTheirDeclarations) {
  // The registry holds spans, which do not own their elements, so these arrays must outlive it.
  // Being constexpr also lets CountIn's result serve as a template argument.
  static constexpr MakerDeclaration kMakers[] = {kLamp, kLantern};
  static constexpr auto kDiscovery =
      declared::OrderOf<declared::CountIn(kMakers, &MakerPlaces::discovery)>(
          kMakers, &MakerPlaces::discovery);
  // OrderOf needs exactly the size CountIn gives: too small and it would write past its array, too
  // large and the sort would read through null pointers. Only kLamp has a removal rank, so the
  // size is 1 here.
  static constexpr auto kRemoval = declared::OrderOf<declared::CountIn(
      kMakers, &MakerPlaces::removal)>(kMakers, &MakerPlaces::removal);
  // The orders left out are empty spans, so no maker counts as USB and both stay in the network
  // start.
  const MakerRegistry registry{.makers = kMakers, .discovery = kDiscovery, .removal = kRemoval};
  EXPECT_THAT(Names(MakerTable::Registered(registry)), ElementsAre("Lantern", "Lamp"));
  EXPECT_THAT(MakerTable::Registered(registry).RemovalOrder(), ElementsAre("Lamp"));
  EXPECT_THAT(StartFunctions(registry, AppStart::kNetwork),
              ElementsAre("lm_start_lantern", "lm_start_lamp"));
  // A maker the engine's orders do not know is refused there.
  EXPECT_THROW(MakerTable::Of({Lamp()}), std::invalid_argument);

  static constexpr MakerDeclaration kMisnamed[] = {
      {.name = "Lamp", .factory = &Misnamed, .start_function = "lm_start_lamp",
       .places = {.discovery = 1}}};
  // The order does name "Lamp", but Registered compares the factory's name with the declared one
  // before Of looks up any place.
  static constexpr std::string_view kMisnamedOrder[] = {"Lamp"};
  EXPECT_THROW(MakerTable::Registered({.makers = kMisnamed, .discovery = kMisnamedOrder}),
               std::invalid_argument)
      << "a factory that names its maker otherwise than its declaration";
}

TEST(MakerTableTest, EachBrandIsNamedAsItsMakerDeclaresIt) {
  const core::BrandNames names = BrandNamesOf(EngineMakers());
  struct Case {
    core::LightBrand brand;
    const char* name;
  };
  const Case cases[] = {
      {core::LightBrand::Screen, "Screen"},
      {core::LightBrand::Mock, "Mock"},
      {core::LightBrand::Amaran, "amaran"},
      {core::LightBrand::Elgato, "Elgato"},
      {core::LightBrand::Litra, "Logi"},
      {core::LightBrand::Razer, "Razer"},
      {core::LightBrand::Neewer, "Neewer"},
      {core::LightBrand::Group, "Group"},
      {core::LightBrand::Godox, "Godox"},
      {core::LightBrand::Wled, "WLED"},
      {core::LightBrand::Hue, "Philips Hue"},
      {core::LightBrand::HomeAssistant, "Home Assistant"},
      {core::LightBrand::Tuya, "Smart Life"},
  };
  for (const Case& c : cases) EXPECT_EQ(names.For(c.brand), c.name);
  // A value without a brand name comes back as its number in decimal, not as an empty text or an
  // exception.
  EXPECT_EQ(names.For(static_cast<core::LightBrand>(13)), "13");
  // No makers are given, yet the brands are there: they come from the registry's declarations,
  // here the default EngineMakers, and not from the table's entries.
  EXPECT_EQ(MakerTable::Of({}).Brands().For(core::LightBrand::Hue), "Philips Hue")
      << "a table names the brands of its registry";

  // A table whose makers rename one of core's own brands is refused.
  static constexpr MakerDeclaration kRenamesMock[] = {
      {.name = "Lamp", .factory = &Lamp, .start_function = "lm_start_lamp",
       .places = {.discovery = 1}, .brand = {core::LightBrand::Mock, "Fake"}}};
  // Lamp has to be in the order, or Of would throw the same exception type for an unknown maker
  // and the brand check would never be reached.
  static constexpr std::string_view kLampOrder[] = {"Lamp"};
  EXPECT_THROW(MakerTable::Of({Lamp()}, {.makers = kRenamesMock, .discovery = kLampOrder}),
               std::invalid_argument);
}

// The checks the generated table runs at compile time, each on a declaration that breaks it.
constexpr MakerDeclaration kInBoth[] = {
    {.name = "A", .factory = &Lamp, .start_function = "lm_start_a",
     .places = {.discovery = 1, .bluetooth = 1}}};
// A removal rank starts nothing. With discovery and bluetooth both 0, neither start order has the
// maker.
constexpr MakerDeclaration kInNeither[] = {
    {.name = "A", .factory = &Lamp, .start_function = "lm_start_a", .places = {.removal = 1}}};
// The maker has exactly one start order, so what breaks the check is the USB rank without a
// discovery rank.
constexpr MakerDeclaration kUsbOverBluetooth[] = {
    {.name = "A", .factory = &Lamp, .start_function = "lm_start_a",
     .places = {.bluetooth = 1, .usb_access = 1}}};
// The exports differ and the discovery ranks are 20 and 30, so the shared name alone makes
// NamesDiffer false.
constexpr MakerDeclaration kSameName[] = {kLamp, {.name = "Lamp", .factory = &Lantern,
                                                  .start_function = "lm_start_other",
                                                  .places = {.discovery = 30}}};
// Names and exports differ, but both makers claim discovery rank 20, which would leave their
// sequence undecided.
constexpr MakerDeclaration kSamePlace[] = {kLamp, {.name = "Lantern", .factory = &Lantern,
                                                   .start_function = "lm_start_lantern",
                                                   .places = {.discovery = 20}}};
// Everything is filled in, but the export lacks the "lm_start_" prefix that EachIsComplete asks
// for.
constexpr MakerDeclaration kNoStart[] = {
    {.name = "A", .factory = &Lamp, .start_function = "start_a", .places = {.discovery = 1}}};
// Takes the declaration by value, so the caller's constant keeps its empty brand and only the
// returned copy carries one.
constexpr MakerDeclaration WledNamed(MakerDeclaration maker, std::string_view brand_name) {
  maker.brand = {core::LightBrand::Wled, brand_name};
  return maker;
}
// The names differ only in letter case, which is enough: the comparison is exact.
constexpr MakerDeclaration kBrandTwice[] = {WledNamed(kLamp, "WLED"), WledNamed(kLantern, "Wled")};
constexpr MakerDeclaration kBrandShared[] = {WledNamed(kLamp, "WLED"),
                                             WledNamed(kLantern, "WLED")};
constexpr MakerDeclaration kFine[] = {kLamp, kLantern};

// Both ranks are above 0, so the "exactly one start order" test compares true with true and fails.
static_assert(!declared::EachStartsOnce(kInBoth));
static_assert(!declared::EachStartsOnce(kInNeither));
static_assert(!declared::EachStartsOnce(kUsbOverBluetooth));
static_assert(!declared::NamesDiffer(kSameName));
static_assert(!declared::RanksDiffer(kSamePlace));
static_assert(!declared::EachIsComplete(kNoStart));
static_assert(!declared::BrandsAgree(kBrandTwice));
static_assert(declared::BrandsAgree(kBrandShared));
// The positive case: the same two declarations pass these four checks unaltered, so the refusals
// of kSameName and kSamePlace, which also begin with kLamp, come from their second entry.
static_assert(declared::EachStartsOnce(kFine) && declared::NamesDiffer(kFine) &&
              declared::RanksDiffer(kFine) && declared::EachIsComplete(kFine));

}  // namespace
}  // namespace lumora::lights
