/*
 * Checks the HID_ID parser against a table of texts, then runs the device list against the udev of
 * the computer at hand, so those tests assert only what does not depend on its hardware.
 */
#include "engine/net/hid/udev_hid_device_list.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"

namespace lumora::hid {
namespace {

struct HidIdCase {
  const char* text;
  // Empty when the parser must refuse `text`.
  std::optional<UdevHidDeviceList::HidId> id;
};

class HidIdParsing : public ::testing::TestWithParam<HidIdCase> {};

TEST_P(HidIdParsing, GivesBusVendorAndProduct) {
  EXPECT_EQ(UdevHidDeviceList::ParseHidId(GetParam().text), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HidIdParsing,
    ::testing::Values(HidIdCase{"0003:0000046D:0000C900", {{0x03, 0x046D, 0xC900}}},
                      HidIdCase{"0005:0000046D:0000B903", {{0x05, 0x046D, 0xB903}}},
                      HidIdCase{"0003:00000FD9:000000bc", {{0x03, 0x0FD9, 0x00BC}}},
                      HidIdCase{"0003:0001046D:0000C900", std::nullopt},  // vendor over 16 bits
                      HidIdCase{"0003:0000046D", std::nullopt},
                      HidIdCase{"0003::0000C900", std::nullopt},
                      HidIdCase{"0003:0000046D:C900x", std::nullopt}, HidIdCase{"", std::nullopt}));

TEST(UdevHidDeviceListTest, ListsHidrawNodesOfThisComputer) {
  UdevHidDeviceList list;
  // Whatever this computer has: every entry is a hidraw node with its parent's identity.
  for (const HidDeviceInfo& info : list.Enumerate()) {
    // Searching back from position 0 can match only at the start, so this tests the prefix;
    // without devices the loop checks nothing.
    EXPECT_EQ(info.Path.rfind("/dev/hidraw", 0), 0u) << info.Path;
  }
}

TEST(UdevHidDeviceListTest, MonitorStartsOnceAndStops) {
  core::Runtime runtime(1);
  UdevHidDeviceList list;
  // Either answer passes, since a monitor may be unavailable; the repeated call must agree with
  // it.
  const bool started = list.StartMonitor(runtime.GetExecutor());
  EXPECT_EQ(list.StartMonitor(runtime.GetExecutor()), started);
  // Blocks until the monitor has stopped, while `runtime` still exists and before `list` is
  // destroyed.
  core::BlockOn(runtime.GetExecutor(), list.DisposeAsync());
}

}  // namespace
}  // namespace lumora::hid
