// The windows and stores that later parts of the app bring (onboarding, settings and add-light
// windows, Looks and scene stores, the updater, the integration installers), as the
// small interfaces the shell calls. Each does nothing until its own part replaces it.
#pragma once

#include <QObject>
#include <functional>

#include "app/flyout/flyout_window.h"
#include "app/shell/native_lib.h"

namespace lumora::app {

class SettingsStore;

class OnboardingController {
 public:
  static OnboardingController& shared();
  SettingsStore* settings = nullptr;
  std::function<void()> onFinished;
  // Onboarding has not finished and real lights are not switched off for a UI test.
  bool isNeeded() const;
  // Shows the onboarding window once there is one; nothing until `settings` is set.
  void present() {}
};

class PreferencesWindowController {
 public:
  static PreferencesWindowController& shared();
  SettingsStore* settings = nullptr;
  bool isShown() const { return false; }
  void bringForward() {}
};

class AddLightWindowController {
 public:
  static AddLightWindowController& shared();
  bool hasWindow() const { return false; }
  void present() {}
};

class SceneDraftStore {
 public:
  static SceneDraftStore& shared();
  // Cancels an open scene draft before the engine stops.
  void cancelBeforeQuit() {}
  // Re-reads the open draft after the engine's light list changed.
  void refresh() {}
};

// The Looks store: what keeps the flyout open while Looks works (a measurement pins it), and
// whether the Looks pane exists to be shown as a tab.
class LightingStore : public QObject {
  Q_OBJECT
 public:
  static LightingStore& shared();
  FlyoutWindow::Pin flyoutPin() const { return pin_; }
  void setFlyoutPin(FlyoutWindow::Pin pin) {
    if (pin == pin_) return;
    pin_ = pin;
    emit flyoutPinChanged();
  }
  bool hasPane() const { return false; }
  // The first showing of Looks in a process lends the engine the camera; every showing sends
  // "flyoutOpen" and every hiding "flyoutClose" to the engine.
  void setLooksVisible(bool visible);

 signals:
  void flyoutPinChanged();

 private:
  FlyoutWindow::Pin pin_ = FlyoutWindow::Pin::none;
  bool cameraActivated_ = false;
};

struct Integrations {
  // The agent-bridge and Stream Deck re-syncs and the update controller.
  static void autoSyncIfNeeded() {}
  static void startUpdater() {}
};

}  // namespace lumora::app
