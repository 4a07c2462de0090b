#include "app/flyout/more_menu.h"

#include "app/stores/all_lights_store.h"

namespace lumora::app {

QList<MoreMenuEntry> moreMenuEntries(const NativeLib& lib, bool onboarding,
                                     bool includesLightSwitch, const AllLightsStore* allLights) {
  // The update notice, feedback and settings come with the updater, the feedback window and the
  // settings window.
  QList<MoreMenuEntry> out;
  if (includesLightSwitch && !onboarding && allLights != nullptr && allLights->isVisible()) {
    const auto blackedOut = lib.table().lm_lights_blacked_out;
    MoreMenuEntry entry;
    entry.kind = MoreMenuEntry::Kind::lightSwitch;
    entry.restores = blackedOut != nullptr && blackedOut() == 1;
    entry.title =
        entry.restores ? QStringLiteral("Restore lights") : QStringLiteral("Turn all lights off");
    entry.enabled = !allLights->switching();
    out.push_back(entry);
    out.push_back({MoreMenuEntry::Kind::separator, {}, {}, true});
  }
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
