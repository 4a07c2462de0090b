#include "engine/core/settings/settings_document.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora::core {
namespace {

// A file as the store writes it, with the kinds of values a real one holds: per-light state
// and usage, names with quotes, accents and emoji, JSON text of saved bridges, scene keys.
SettingsMap RealShapedSettings() {
  SettingsMap values;
  for (int i = 0; i < 12; ++i) {
    const std::string light = fmt::format("light.elgato-{:04}", i);
    values[light + ".brightness"] = fmt::format("{}.5", 10 + i);
    values[light + ".isOn"] = i % 2 == 0 ? "True" : "False";
    values[light + ".usage.powerOn"] = std::to_string(i * 37);
    values[light + ".usage.lastUsed"] = "639012345678901234";
    values["light.name." + light.substr(6)] =
        fmt::format("Desk \"{}\" \\ caf\xC3\xA9 \xF0\x9F\x92\xA1\n", i);
  }
  values["lights.hue"] =
      R"([{"bridgeId":"001788fffe123456","host":"127.0.0.1","username":"u","name":"Hue"}])";
  values["scenes.ids"] = "scene-0a1b2c3d,scene-0a1b2c3e";
  values["scene.scene-0a1b2c3d.name"] = "Evening\tcall";
  values["scene.scene-0a1b2c3d.light.elgato-0001.rgbw"] = "1,0.5,100,1E-05";
  values["Onboarding_Finished"] = "True";
  values[""] = "an empty key";
  values["control\x01"] = "\x7F";
  return values;
}

// Every cut of a written file keeps exactly the entries whose text ends before the cut.
TEST(SettingsDocumentTest, EveryPrefixOfAWrittenFileKeepsTheEntriesBeforeItsCut) {
  const SettingsMap values = RealShapedSettings();
  const std::string file = WriteSettingsDocument(values);
  // One member per line: where each member's value ends, in the map's order.
  std::vector<std::size_t> ends;
  for (std::size_t line = file.find('\n'); line != std::string::npos;) {
    const std::size_t next = file.find('\n', line + 1);
    if (next == std::string::npos) break;  // the closing brace
    ends.push_back(file[next - 1] == ',' ? next - 1 : next);
    line = next;
  }
  ASSERT_EQ(ends.size(), values.size());
  ASSERT_GT(file.size(), 2000u);

  for (std::size_t cut = 0; cut <= file.size(); ++cut) {
    const SettingsDocument doc = ReadSettingsDocument(std::string_view(file).substr(0, cut));
    SettingsMap expected;
    auto member = values.begin();
    for (std::size_t i = 0; i < ends.size(); ++i, ++member) {
      if (ends[i] <= cut) expected.insert(*member);
    }
    ASSERT_EQ(doc.values, expected) << "cut at " << cut << " of " << file.size();
    ASSERT_EQ(doc.fault.has_value(), cut < file.size()) << "cut at " << cut;
  }
}

TEST(SettingsDocumentTest, AWholeFileReadsBackAsWritten) {
  const SettingsMap values = RealShapedSettings();
  const SettingsDocument doc = ReadSettingsDocument("\xEF\xBB\xBF" + WriteSettingsDocument(values));
  EXPECT_FALSE(doc.fault.has_value());
  EXPECT_EQ(doc.values, values);
}

}  // namespace
}  // namespace lumora::core
