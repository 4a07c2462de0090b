#include "app/flyout/more_menu.h"

namespace lumora::app {

QList<MoreMenuEntry> moreMenuEntries(const NativeLib& lib, bool onboarding,
                                     bool includesLightSwitch) {
  // The update notice, the all-lights switch, feedback and settings come with the updater, the
  // all-lights store, the feedback window and the settings window.
  (void)onboarding;
  (void)includesLightSwitch;
  QList<MoreMenuEntry> out;
  if (const auto help = lib.helpURL()) {
    out.push_back({MoreMenuEntry::Kind::link, QStringLiteral("Help & advice"), *help, true});
  }
  if (const auto changes = lib.changelogURL()) {
    out.push_back({MoreMenuEntry::Kind::link, QStringLiteral("What's new"), *changes, true});
  }
  out.push_back({MoreMenuEntry::Kind::separator, {}, {}, true});
  out.push_back({MoreMenuEntry::Kind::quit, QStringLiteral("Quit"), {}, true});
  return out;
}

}  // namespace lumora::app
