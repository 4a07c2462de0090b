/*
 * Keeps the fixed facts of every settings section in one static table and works out which sections
 * the sidebar offers. The enum value is the row number, so the table, the enum and the sidebar
 * share one order. A listing is a snapshot of the engine's test flag, the lighting binding and the
 * registered panes, so panes must be registered before it is taken. filteredSections() walks the
 * sections in order, drops those the listing holds back and then matches the search.
 */
#include "app/settings/settings_section.h"

#include <QLocale>
#include <array>

#include "app/engine/lighting_native.h"
#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

// Row n belongs to the section with enum value n: a section added to the enum needs its row at the
// same place here and a larger array size, or sectionInfo() reads the wrong row or past the end.
// References into this static stay valid while the program runs.
const std::array<SettingsSectionInfo, 10>& table() {
  static const std::array<SettingsSectionInfo, 10> sections{{
      {QStringLiteral("general"), QStringLiteral("General"), QStringLiteral("gearshape.fill"),
       QColor(0x8e, 0x8e, 0x93),
       {"hotkey", "shortcut", "keyboard", "theme", "appearance", "start-up", "login", "connected",
        "connection", "disconnect", "idle"}},
      {QStringLiteral("account"), QStringLiteral("Account"), QStringLiteral("person.fill"),
       QColor(0x00, 0x7a, 0xff),
       {"sign in", "sign out", "amaran"}},
      {QStringLiteral("updates"), QStringLiteral("Updates"), QStringLiteral("arrow.down.circle"),
       QColor(0x34, 0x85, 0xf6),
       {"version", "update"}},
      {QStringLiteral("agents"), QStringLiteral("Agents"), QStringLiteral("waveform"),
       QColor(0xaf, 0x52, 0xde),
       {"mcp", "claude", "agent", "ai"}},
      {QStringLiteral("streamDeck"), QStringLiteral("Stream Deck"),
       QStringLiteral("square.grid.3x3.fill"), QColor(0x30, 0xb0, 0xc7),
       {"elgato", "plugin", "keys", "dial"}},
      {QStringLiteral("privacy"), QStringLiteral("Privacy"), QStringLiteral("hand.raised.fill"),
       QColor(0x00, 0x7a, 0xff),
       {"analytics", "error reporting", "consent"}},
      {QStringLiteral("about"), QStringLiteral("About"), QStringLiteral("info.circle"),
       QColor(0x8e, 0x8e, 0x93),
       {"version", "community", "rate", "licence", "copyright"}},
      {QStringLiteral("testing"), QStringLiteral("Testing"), QStringLiteral("hammer.fill"),
       QColor(0xff, 0x95, 0x00),
       {"mock", "fake", "hardware", "pairing"}},
      {QStringLiteral("logs"), QStringLiteral("Logs"), QStringLiteral("doc.text.fill"),
       QColor(0x34, 0xc7, 0x59),
       {"log", "diagnostics", "errors", "warnings"}},
      {QStringLiteral("intelligentLighting"), QStringLiteral("Intelligent lighting"),
       QStringLiteral("lightbulb.max.fill"), QColor(0xff, 0x95, 0x00),
       {"looks", "brightness", "colour", "tolerance"}},
  }};
  return sections;
}

}  // namespace

const SettingsSectionInfo& sectionInfo(SettingsSection section) {
  return table()[static_cast<size_t>(section)];
}

const QList<SettingsSection>& allSettingsSections() {
  static const QList<SettingsSection> all = [] {
    QList<SettingsSection> out;
    // Casting row numbers works while the enum counts up from 0 without gaps.
    for (size_t i = 0; i < table().size(); ++i) out.push_back(static_cast<SettingsSection>(i));
    return out;
  }();
  return all;
}

// The id must match exactly, including case: streamDeck is found, streamdeck is not. Whether the
// section is listed is not considered.
std::optional<SettingsSection> settingsSectionFrom(const QString& id) {
  for (SettingsSection section : allSettingsSections()) {
    if (sectionInfo(section).id == id) return section;
  }
  return std::nullopt;
}

// Returned by reference so that callers can insert. There is no lock.
std::set<SettingsSection>& registeredSettingsPanes() {
  static std::set<SettingsSection> panes;
  return panes;
}

SettingsListing SettingsListing::current(const NativeLib& lib) {
  SettingsListing listing;
  // The function table is read only once the library is loaded; an engine that is absent, lacks
  // the function or answers anything but 1 counts as no test build.
  const auto isTest = lib.isLoaded() ? lib.table().lm_build_is_test : nullptr;
  listing.testBuild = isTest != nullptr && isTest() == 1;
  const camera::LightingNative& lighting = camera::LightingNative::shared();
  listing.lightingBound = lighting.open != nullptr && lighting.cameraFrame != nullptr;
  listing.registeredPanes = registeredSettingsPanes();
  return listing;
}

bool SettingsListing::isListed(SettingsSection section) const {
  // A section without its pane would open nothing, so it waits for the pane.
  switch (section) {
    case SettingsSection::logs:
      return testBuild && registeredPanes.count(section) > 0;
    case SettingsSection::intelligentLighting:
      return testBuild && lightingBound && registeredPanes.count(section) > 0;
    default:
      return true;
  }
}

QList<SettingsSection> filteredSections(const SettingsListing& listing, const QString& query) {
  qsizetype begin = 0;
  qsizetype end = query.size();
  const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(query[begin])) ++begin;
  while (end > begin && blank(query[end - 1])) --end;
  // Both sides are lowered by the same locale. " Log" becomes "log", which lists General through
  // its keyword login, and Logs where that is listed. A query of blanks only ends up empty.
  const QString trimmed = QLocale().toLower(query.mid(begin, end - begin));
  QList<SettingsSection> out;
  for (SettingsSection section : allSettingsSections()) {
    if (!listing.isListed(section)) continue;
    const SettingsSectionInfo& info = sectionInfo(section);
    bool keep = trimmed.isEmpty() || QLocale().toLower(info.title).contains(trimmed);
    for (const QString& keyword : info.keywords) {
      if (keep) break;
      keep = QLocale().toLower(keyword).contains(trimmed);
    }
    if (keep) out.push_back(section);
  }
  return out;
}

}  // namespace lumora::app
