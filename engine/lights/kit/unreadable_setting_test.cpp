/*
 * Takes one object from empty through kept to spent, checking the settings after each WriteAside.
 */
#include "engine/lights/kit/unreadable_setting.h"

#include <gtest/gtest.h>

#include "testing/in_memory_settings.h"

namespace lumora::lights::kit {
namespace {

TEST(UnreadableSettingTest, TheKeptTextIsWrittenAsideByTheFirstSaveOnly) {
  testing::InMemorySettingsService settings;
  UnreadableSetting unreadable;
  EXPECT_FALSE(unreadable.WriteAside(settings, "hubs.unreadable")) << "nothing kept";
  EXPECT_FALSE(settings.GetText("hubs.unreadable"));

  unreadable.Keep("[{broken");
  EXPECT_TRUE(unreadable.WriteAside(settings, "hubs.unreadable"));
  EXPECT_EQ(settings.GetText("hubs.unreadable"), "[{broken");
  // A changed value makes a second write visible: if the text were written again, "[{broken" would
  // be back.
  settings.SetText("hubs.unreadable", "moved on");
  EXPECT_FALSE(unreadable.WriteAside(settings, "hubs.unreadable"));
  EXPECT_EQ(settings.GetText("hubs.unreadable"), "moved on");
}

}  // namespace
}  // namespace lumora::lights::kit
