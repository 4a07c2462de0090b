// The one general menu (the flyout's overflow button and the tray icon's context menu) as the
// entries the current state gives; it is built anew each time it opens. Entries whose window or
// engine function does not exist yet are left out rather than shown dead.
#pragma once

#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

class AllLightsStore;

struct MoreMenuEntry {
  enum class Kind { link, separator, quit, lightSwitch };
  Kind kind = Kind::link;
  QString title;
  QUrl url;  // links only
  bool enabled = true;
  bool restores = false;  // the light switch only: it brings lights back
  friend bool operator==(const MoreMenuEntry&, const MoreMenuEntry&) = default;
};

// `onboarding` hides what leads into the rest of the app; `includesLightSwitch` is for the tray's
// menu only, and needs the all-lights store.
QList<MoreMenuEntry> moreMenuEntries(const NativeLib& lib, bool onboarding,
                                     bool includesLightSwitch,
                                     const AllLightsStore* allLights = nullptr);

// The entries into a menu (cleared first); actions live as long as `context`, and the light
// switch toggles `allLights`.
void fillMoreMenu(QMenu& menu, const QList<MoreMenuEntry>& entries, QObject* context,
                  AllLightsStore* allLights = nullptr);

}  // namespace lumora::app
