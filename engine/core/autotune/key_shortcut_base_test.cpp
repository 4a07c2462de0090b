/*
 * Checks which parts of a shortcut survive JSON, which key values are refused, and when the error
 * events fire. The event tests record what subscribers see, so they cover the order of the
 * notifications as well as their number.
 */
#include "engine/core/autotune/key_shortcut_base.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::core {
namespace {

using json::FromJson;
using json::JsonError;
using json::ToJson;

TEST(KeyShortcutBaseTest, OnlyTheKeyFieldsTravelInJson) {
  bool ran = false;
  KeyShortcutBase shortcut(
      "Toggle", [&] { ran = true; }, 65, 2, 8);
  // These three values are set so that the exact text below proves they are left out.
  shortcut.SetError("taken");
  shortcut.SetHwnd(1234);
  shortcut.SetHotkeyId(7);
  const std::string text = ToJson(shortcut);
  EXPECT_EQ(text, R"({"_key":65,"_modifier1":2,"_modifier2":8})");

  const KeyShortcutBase read = FromJson<KeyShortcutBase>(text);
  EXPECT_EQ(read.Key(), 65);
  // 2 | 8 = 10: the modifiers are combined as bits.
  EXPECT_EQ(read.CombinedModifiers(), 10);
  EXPECT_EQ(read.Name(), "");
  EXPECT_EQ(read.Error(), std::nullopt);
  EXPECT_FALSE(read.Action());
  EXPECT_EQ(read.Hwnd(), -1);
  EXPECT_EQ(read.HotkeyId(), -1);
  // Neither writing nor reading may run the action.
  EXPECT_FALSE(ran);
}

TEST(KeyShortcutBaseTest, ReadingRefusesKeysThatAreNotInt32Integers) {
  // The missing _modifier1 counts as 0, so 0 | 4 = 4; "Name" is ignored.
  EXPECT_EQ(FromJson<KeyShortcutBase>(R"({"_modifier2":4,"Name":"x"})").CombinedModifiers(), 4);
  for (const char* text :
       {R"({"_key":"65"})", R"({"_key":6.5})", R"({"_modifier1":4294967296})", "[]"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(FromJson<KeyShortcutBase>(text), JsonError);
  }
}

TEST(KeyShortcutBaseTest, ErrorNotifiesAroundARealChangeOnly) {
  KeyShortcutBase shortcut;
  std::vector<std::string> seen;
  auto changing = shortcut.PropertyChanging.Subscribe([&](std::string_view name) {
    seen.push_back("changing " + std::string(name) + " from " + shortcut.Error().value_or("none"));
  });
  auto changed = shortcut.PropertyChanged.Subscribe([&](std::string_view name) {
    seen.push_back("changed " + std::string(name) + " to " + shortcut.Error().value_or("none"));
  });
  // The first and third calls repeat the current value, so four calls yield two changes and four
  // entries.
  shortcut.SetError(std::nullopt);
  shortcut.SetError("busy");
  shortcut.SetError("busy");
  shortcut.SetError(std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"changing Error from none", "changed Error to busy",
                                            "changing Error from busy", "changed Error to none"}));
}

TEST(KeyShortcutBaseTest, ACopyHasItsOwnSubscribers) {
  KeyShortcutBase original("A", nullptr, 1, 0, 0);
  int notified = 0;
  auto sub = original.PropertyChanged.Subscribe([&](std::string_view) { ++notified; });
  KeyShortcutBase copy = original;
  // Changing the copy must neither notify the original's subscriber nor touch the original's
  // error.
  copy.SetError("x");
  EXPECT_EQ(notified, 0);
  EXPECT_EQ(copy.Name(), "A");
  EXPECT_EQ(original.Error(), std::nullopt);
}

}  // namespace
}  // namespace lumora::core
