// The app's launch and quit: builds the long-lived models, runs the launch sequence, answers a
// second launch and this computer's sleep and wake, and shuts the engine down at quit.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <optional>

#include "app/shell/app_navigation.h"
#include "app/shell/app_palette.h"
#include "app/shell/login_items.h"
#include "app/shell/native_lib.h"
#include "app/shell/settings_store.h"
#include "app/shell/sleep_watcher.h"
#include "app/shell/tray_icon.h"
#include "app/stores/light_store.h"

namespace lumora::app {

// How the app was started. A login-item launch (--autostart) and a launch by the agent bridge
// (--on-demand) are not interactive and open nothing.
struct LaunchClassification {
  bool loginItem = false;
  bool interactive = true;
  bool opensFlyout = true;
  static LaunchClassification from(const QStringList& arguments);
};

class AppDelegate : public QObject {
  Q_OBJECT
 public:
  AppDelegate(NativeLib& native, LoginItems& loginItems, QObject* parent = nullptr);

  // "Kivo Lumora <version> (build <number>), from <absolute path of the program>".
  static QString buildLine();

  void willFinishLaunching();
  void didFinishLaunching(const QStringList& arguments);
  // Another launch handed over its arguments.
  void relaunched(const QStringList& arguments);
  void willTerminate();

  LightStore& store() { return store_; }
  SettingsStore& settings() { return settings_; }
  AppNavigation& navigation() { return navigation_; }
  TrayIcon* tray() { return tray_; }

 private:
  void logSleepAndWake();
  void showStatusItemCallout(bool atStartup);
  void showTray();

  NativeLib& native_;
  LightStore store_;
  SettingsStore settings_;
  AppNavigation navigation_;
  SleepWatcher* sleep_ = nullptr;
  TrayIcon* tray_ = nullptr;
  // The panel's colours are the desktop's, not the app's chosen theme.
  AppPalette* panelPalette_ = nullptr;
  std::optional<QDateTime> asleepSince_;
};

}  // namespace lumora::app
