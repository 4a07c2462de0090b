// The settings window of a running app, for the tests that drive it: the window, its model, and
// an item of it once it stays put.
#pragma once

#include <QQuickItem>
#include <QQuickView>
#include <QString>

#include "app/settings/settings_window.h"
#include "testing/qt/quick_items.h"

namespace lumora::app::settings_items {

inline SettingsWindow* settingsWindow() {
  return dynamic_cast<SettingsWindow*>(&PreferencesWindowController::shared());
}
inline QQuickView* window() {
  return settingsWindow() != nullptr ? settingsWindow()->window() : nullptr;
}
inline SettingsWindowModel* model() { return settingsWindow()->model(); }

// The visible item of that name in the settings window, once it is there and stays put.
inline QQuickItem* waitFor(const QString& name, int waitMs = 10000) {
  return lumora::testing::SettledItem(
      [&] {
        return window() != nullptr ? lumora::testing::FindItem(window()->contentItem(), name)
                                   : nullptr;
      },
      waitMs);
}

}  // namespace lumora::app::settings_items
