/*
 * Drives the list through adds and removes over an in-memory setting. The steps check what List
 * returns and whether Changed was raised, and at the end the raw text left in the setting. A
 * second test starts from untidy stored text, so reading and rewriting are checked apart from
 * adding.
 */
#include "engine/facade/saved_subnets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/in_memory_settings.h"

namespace lumora::facade {
namespace {

using Lines = std::vector<std::string>;

TEST(SavedSubnetsTest, KeepsEachTrimmedSubnetOnceInTheOrderFirstSaved) {
  struct Step {
    const char* what;
    bool add;  // else remove
    const char* text;
    Lines after;
    bool changed;
  };
  const Step steps[] = {
      {"the first", true, "192.168.1.0/24", {"192.168.1.0/24"}, true},
      {"trimmed", true, " \t10.0.0.0/24\r\n", {"192.168.1.0/24", "10.0.0.0/24"}, true},
      {"saved already", true, "10.0.0.0/24 ", {"192.168.1.0/24", "10.0.0.0/24"}, false},
      {"not saved", false, "172.16.0.0/16", {"192.168.1.0/24", "10.0.0.0/24"}, false},
      {"removed trimmed", false, " 192.168.1.0/24", {"10.0.0.0/24"}, true},
      {"added again, at the end", true, "192.168.1.0/24", {"10.0.0.0/24", "192.168.1.0/24"}, true},
  };
  testing::InMemorySettingsService settings;
  core::Event<> changed;
  int raised = 0;
  auto counting = changed.Subscribe([&] { ++raised; });
  SavedSubnets saved(settings, changed);
  for (const Step& step : steps) {
    // Comparing with the count before the step catches a raise too many as well as a missing one.
    const int before = raised;
    if (step.add) {
      saved.Add(step.text);
    } else {
      saved.Remove(step.text);
    }
    EXPECT_EQ(saved.List(), step.after) << step.what;
    EXPECT_EQ(raised - before, step.changed ? 1 : 0) << step.what;
  }
  EXPECT_EQ(settings.Get(SavedSubnets::kKey, std::string()), "10.0.0.0/24\n192.168.1.0/24");
}

TEST(SavedSubnetsTest, ReadsTheSettingsLinesTrimmedWithoutBlankOnes) {
  testing::InMemorySettingsService settings;
  settings.Set(SavedSubnets::kKey, std::string_view("\n  10.0.0.0/24 \n\t\n192.168.1.0/24\n\n"));
  core::Event<> changed;
  SavedSubnets saved(settings, changed);
  EXPECT_EQ(saved.List(), (Lines{"10.0.0.0/24", "192.168.1.0/24"}));
  saved.Remove("10.0.0.0/24");
  EXPECT_EQ(settings.Get(SavedSubnets::kKey, std::string()), "192.168.1.0/24")
      << "a change writes the list back clean";
}

}  // namespace
}  // namespace lumora::facade
