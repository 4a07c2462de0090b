#include "engine/net/hid/hid_report_descriptor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/net/hid/hid_device_info.h"

namespace lumora::hid {
namespace {

using ::testing::ElementsAre;

using Bytes = std::vector<std::uint8_t>;

// A Litra's HID++ interface: vendor page 0xFF43, long reports of id 0x11 both ways.
const Bytes kHidpp = {0x06, 0x43, 0xFF, 0x0A, 0x02, 0x06, 0xA1, 0x01, 0x85, 0x11,
                      0x75, 0x08, 0x95, 0x13, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x09,
                      0x02, 0x81, 0x00, 0x09, 0x02, 0x91, 0x00, 0xC0};

TEST(HidReportDescriptorTest, HidppInterfaceGivesItsCollectionAndTwentyByteReports) {
  const HidReportDescriptor d = HidReportDescriptor::Parse(kHidpp);
  EXPECT_FALSE(d.Error.has_value());
  ASSERT_EQ(d.Collections.size(), 1u);
  EXPECT_EQ(d.Collections[0].Type, 1);
  EXPECT_THAT(d.Collections[0].Usages, ElementsAre(0xFF430602u));
  EXPECT_THAT(d.TopLevelUsagePages(), ElementsAre(0xFF43));
  const HidReport* input = d.Find(HidReportKind::Input, 0x11);
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Length(), 20);
  ASSERT_EQ(input->Items.size(), 1u);
  EXPECT_EQ(input->Items[0].ReportSize, 8);
  EXPECT_EQ(input->Items[0].ReportCount, 19);
  EXPECT_EQ(input->Items[0].Flags, 0u);
  EXPECT_THAT(input->Items[0].Usages, ElementsAre(0xFF430002u));
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Output), 20);
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Feature), std::nullopt);
}

struct LengthCase {
  const char* name;
  Bytes descriptor;
  std::optional<int> input;
  std::optional<int> output;
  std::optional<int> feature;
};

class ReportLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ReportLengths, CountTheIdByteAndTakeTheLargestReportOfEachKind) {
  const HidReportDescriptor d = HidReportDescriptor::Parse(GetParam().descriptor);
  EXPECT_FALSE(d.Error.has_value()) << *d.Error;
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Input), GetParam().input);
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Output), GetParam().output);
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Feature), GetParam().feature);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportLengths,
    ::testing::Values(
        // Unnumbered: 8 modifier bits, a constant byte, six key bytes; one byte for id 0.
        LengthCase{"keyboard",
                   {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29,
                    0xE7, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0x95, 0x01, 0x75, 0x08,
                    0x81, 0x01, 0x95, 0x06, 0x75, 0x08, 0x81, 0x00, 0xC0},
                   9,
                   std::nullopt,
                   std::nullopt},
        // Ids 1 (3 bytes) and 2 (62 bytes): the larger counts.
        LengthCase{"two ids",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x08,
                    0x95, 0x03, 0x81, 0x02, 0x85, 0x02, 0x95, 0x3E, 0x81, 0x02, 0xC0},
                   63,
                   std::nullopt,
                   std::nullopt},
        // Bits that do not fill a byte round up.
        LengthCase{
            "odd bits",
            {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x03, 0x95, 0x03, 0x91, 0x02, 0xC0},
            std::nullopt,
            3,
            std::nullopt},
        // Push keeps the size and count; the feature after Pop uses the pushed ones again.
        LengthCase{"push and pop",
                   {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x05, 0x75, 0x08,
                    0x95, 0x04, 0xA4, 0x95, 0x10, 0x81, 0x02, 0xB4, 0xB1, 0x02, 0xC0},
                   17,
                   std::nullopt,
                   5},
        // A long item (0xFE) is skipped whole.
        LengthCase{"long item",
                   {0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75,
                    0x08, 0x95, 0x02, 0x81, 0x02, 0xC0},
                   3,
                   std::nullopt,
                   std::nullopt}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(HidReportDescriptorTest, UsagesTakeThePageInForceAtTheirMainItemUnlessExtended) {
  const Bytes d = {
      0x09, 0x01,                                // Usage (1), before any page
      0x05, 0x0C,                                // Usage Page (Consumer)
      0xA1, 0x01,                                // Collection
      0x0B, 0x02, 0x00, 0x43, 0xFF,              //   Usage (FF43:0002), extended
      0xA1, 0x02,                                //   Collection (logical): not top level
      0xC0,                                      //   End
      0xC0,                                      // End
      0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0xC0,  // Usage Page 1, Usage 2, Collection, End
  };
  const HidReportDescriptor parsed = HidReportDescriptor::Parse(d);
  ASSERT_EQ(parsed.Collections.size(), 2u);
  EXPECT_THAT(parsed.Collections[0].Usages, ElementsAre(0x000C0001u));
  ASSERT_EQ(parsed.Collections[0].Children.size(), 1u);
  EXPECT_THAT(parsed.Collections[0].Children[0].Usages, ElementsAre(0xFF430002u));
  // Only the top level counts for the pages.
  EXPECT_THAT(parsed.TopLevelUsagePages(), ElementsAre(0x000C, 0x0001));
}

struct BrokenCase {
  const char* name;
  Bytes descriptor;
  std::vector<std::uint16_t> pages_kept;
};

class BrokenDescriptors : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenDescriptors, StopWithAnErrorAndKeepWhatCameBefore) {
  const HidReportDescriptor d = HidReportDescriptor::Parse(GetParam().descriptor);
  EXPECT_TRUE(d.Error.has_value());
  EXPECT_EQ(d.TopLevelUsagePages(), GetParam().pages_kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenDescriptors,
    ::testing::Values(
        // The second collection's item data is cut off.
        BrokenCase{
            "cut short", {0x06, 0x43, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0x06, 0x0C}, {0xFF43}},
        // An end without a collection; the open one before it still counts.
        BrokenCase{"stray end", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xC0, 0xC0}, {0x000C}},
        BrokenCase{"pop without push", {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0xB4, 0xC0}, {0x000C}},
        BrokenCase{"report id zero", {0x85, 0x00}, {}},
        // A report too large to be real stops the parse instead of overflowing.
        BrokenCase{"huge report",
                   {0x05, 0x0C, 0x09, 0x01, 0xA1, 0x01, 0x76, 0xFF, 0xFF, 0x96, 0xFF, 0xFF, 0x81,
                    0x02, 0xC0},
                   {0x000C}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

TEST(HidReportDescriptorTest, EmptyDescriptorHasNothingAndNoError) {
  const HidReportDescriptor d = HidReportDescriptor::Parse({});
  EXPECT_FALSE(d.Error.has_value());
  EXPECT_TRUE(d.Collections.empty());
  EXPECT_EQ(d.MaxReportLength(HidReportKind::Input), std::nullopt);
}

TEST(HidDeviceInfoTest, DescriptorSetsTheLargestLengths) {
  HidDeviceInfo info;
  info.SetReportDescriptor(kHidpp);
  EXPECT_EQ(info.MaxInputReportLength, 20);
  EXPECT_EQ(info.MaxOutputReportLength, 20);
  EXPECT_EQ(info.MaxFeatureReportLength, std::nullopt);
  EXPECT_EQ(info.ReportDescriptor, kHidpp);
}

}  // namespace
}  // namespace lumora::hid
