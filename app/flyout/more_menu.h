// The one general menu (the flyout's overflow button and the tray icon's context menu) as the
// entries the current state gives; it is built anew each time it opens. Entries whose window or
// engine function does not exist yet are left out rather than shown dead.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

#include "app/shell/native_lib.h"

namespace lumora::app {

struct MoreMenuEntry {
  enum class Kind { link, separator, quit };
  Kind kind = Kind::link;
  QString title;
  QUrl url;  // links only
  bool enabled = true;
  friend bool operator==(const MoreMenuEntry&, const MoreMenuEntry&) = default;
};

// `onboarding` hides what leads into the rest of the app; `includesLightSwitch` is for the tray's
// menu only.
QList<MoreMenuEntry> moreMenuEntries(const NativeLib& lib, bool onboarding,
                                     bool includesLightSwitch);

}  // namespace lumora::app
