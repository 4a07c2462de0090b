// Elgato Wi-Fi set-up and the Elgato USB start through the C interface: a mock-pairing run of
// the set-up from search to an added light, the refusals that need no light, and the USB start
// with none of this computer's HID devices listed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include "testing/eventually.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

std::atomic<int> changes{0};
void CountChange() { ++changes; }

TEST(NativeElgatoSetup, AMockRunGoesFromSearchToAnAddedLight) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_elgato_setup_set_callback(&CountChange);
    EXPECT_EQ(lib.lm_elgato_setup_state(), 0);
    lib.lm_mock_pairing_set(1);
    const int lights = lib.lm_light_count();
    lib.lm_elgato_setup_search();
    EXPECT_EQ(lib.lm_elgato_setup_state(), 1) << "the search starts before the call returns";
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 2; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()), "Elgato Key Light Neo");
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "Elgato Key Light Neo A82F");
    lib.lm_elgato_setup_provision("Home", "secret");
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 5; }, 10s));
    EXPECT_EQ(lib.lm_light_count(), lights + 1);
    EXPECT_GE(changes.load(), 5) << "one notice per state";
    // The found light was used up; the set-up network's name stays readable.
    lib.lm_elgato_setup_provision("Home", "secret");
    EXPECT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 6; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()),
              "No light in setup mode has been found yet.");
    lib.lm_elgato_setup_cancel();
    EXPECT_EQ(lib.lm_elgato_setup_state(), 0);
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "Elgato Key Light Neo A82F");
  });
}

TEST(NativeElgatoSetup, ProvisioningBeforeASearchContactsNothing) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_elgato_setup_provision("Home", "secret");
    EXPECT_EQ(lib.lm_elgato_setup_state(), 6);
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()),
              "No light in setup mode has been found yet.");
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "");
  });
}

TEST(NativeElgatoUsb, StartingTwiceWithNoDevicesAddsNothing) {
  RunScenario({{"LUMORA_ELGATO_USB_TEST_NO_HID", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
              [](ScenarioContext& c) {
                NativeBinding& lib = c.lib;
                const int lights = lib.lm_light_count();
                lib.lm_start_elgato_usb();
                lib.lm_start_elgato_usb();
                EXPECT_EQ(lib.lm_light_count(), lights);
                EXPECT_EQ(lib.lm_shutdown(), 1) << "its disposal fits the quit";
              });
}

}  // namespace
}  // namespace lumora::testing
