// The settings window's sections: ids, titles, sidebar icons, search terms, and which of them the
// sidebar lists for a search.
#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <set>

namespace lumora::app {

class NativeLib;

enum class SettingsSection : uint8_t {
  general,
  account,
  updates,
  agents,
  streamDeck,
  privacy,
  about,
  testing,
  logs,
  intelligentLighting,
};

struct SettingsSectionInfo {
  QString id;
  QString title;
  // The app's own symbol drawn white on a tile of `tile`.
  QString symbol;
  QColor tile;
  QStringList keywords;
};

const SettingsSectionInfo& sectionInfo(SettingsSection section);
// Every section in the sidebar's order.
const QList<SettingsSection>& allSettingsSections();
std::optional<SettingsSection> settingsSectionFrom(const QString& id);

// What decides the listing of the sections that only some builds show.
struct SettingsListing {
  bool testBuild = false;     // the engine answers lm_build_is_test with 1
  bool lightingBound = false;  // the lighting binder has lm_lighting_open and lm_camera_frame
  // The optional sections whose pane exists in this app (Logs, Intelligent lighting).
  std::set<SettingsSection> registeredPanes;

  // From the engine and the lighting binder of this process.
  static SettingsListing current(const NativeLib& lib);
  bool isListed(SettingsSection section) const;
};

// The optional panes that an app registers at start; empty until one exists.
std::set<SettingsSection>& registeredSettingsPanes();

// The listed sections that match `query` (trimmed of spaces and tabs; empty lists all): a
// case-insensitive substring of the title or of a keyword.
QList<SettingsSection> filteredSections(const SettingsListing& listing, const QString& query);

}  // namespace lumora::app
