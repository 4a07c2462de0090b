// What the shell asks of the windows and stores that UI areas bring: onboarding, settings and
// add-light windows, scene drafts, the Looks store and the integration installers. Each is an
// interface with a no-window default; an area replaces the default by installing its own at
// static initialisation (`Installed<Interface, Impl>`), so a window lands without the shell
// naming it.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace lumora::app {

class AppNavigation;
class NativeLight;
class SettingsStore;
class GlobalHotKeyManager;
class GlobalHotKeyStore;

// What holds the flyout open while the pointer is away: an activity, a Looks measurement, or a
// camera permission prompt.
enum class FlyoutPin : uint8_t { none = 0, activity = 1, measurement = 2, cameraPermission = 3 };

// The installed instance of an interface, the default until an area installs another. The
// instance is made on first use, never at static initialisation, so it may bind the engine.
template <typename Interface>
class WindowSlot {
 public:
  using Factory = std::unique_ptr<Interface> (*)();
  static Interface& shared() {
    std::unique_ptr<Interface>& held = slot();
    if (!held) held = factory() != nullptr ? factory()() : std::make_unique<Interface>();
    return *held;
  }
  static void install(std::unique_ptr<Interface> replacement) { slot() = std::move(replacement); }
  static void installFactory(Factory make) { factory() = make; }

 private:
  static std::unique_ptr<Interface>& slot() {
    static std::unique_ptr<Interface> held;
    return held;
  }
  static Factory& factory() {
    static Factory make = nullptr;
    return make;
  }
};

// Installs `Impl` in place of `Interface`'s default when the area's library is loaded: declare
// one `static const Installed<Interface, Impl> installed;` in the area's source.
template <typename Interface, typename Impl>
struct Installed {
  Installed() {
    WindowSlot<Interface>::installFactory(
        []() -> std::unique_ptr<Interface> { return std::make_unique<Impl>(); });
  }
};

class OnboardingController : public WindowSlot<OnboardingController> {
 public:
  virtual ~OnboardingController() = default;
  SettingsStore* settings = nullptr;
  std::function<void()> onFinished;
  // Onboarding has not finished and real lights are not switched off for a UI test.
  virtual bool isNeeded() const;
  // Shows the onboarding window; without one, nothing.
  virtual void present() {}
};

class PreferencesWindowController : public WindowSlot<PreferencesWindowController> {
 public:
  virtual ~PreferencesWindowController() = default;
  SettingsStore* settings = nullptr;
  // The hot key the General section records; set with `settings`.
  GlobalHotKeyStore* hotKeyStore = nullptr;
  GlobalHotKeyManager* hotKeys = nullptr;
  virtual bool isShown() const { return false; }
  virtual void bringForward() {}
  // Opens settings on the section with this id ("general", "updates", ...); while onboarding is
  // needed, onboarding instead.
  virtual void show(const QString& sectionId) { (void)sectionId; }
};

// The software-update coordinator as the menus and the shell see it: started once at launch,
// and its state, which the menus offer as "Update available".
class UpdateCoordinator : public QObject, public WindowSlot<UpdateCoordinator> {
  Q_OBJECT
 public:
  enum class State : uint8_t { idle, available, readyToInstall };
  virtual ~UpdateCoordinator() = default;
  // A second call does nothing.
  virtual void start() {}
  virtual State state() const { return State::idle; }
  // The update's display version; empty while idle.
  virtual QString stateVersion() const { return {}; }

 signals:
  // Any published value changed.
  void changed();
};

class AddLightWindowController : public WindowSlot<AddLightWindowController> {
 public:
  virtual ~AddLightWindowController() = default;
  virtual bool hasWindow() const { return false; }
  virtual void present() {}
};

// The feedback window: one at a time; the menus and the Logs pane open it.
class FeedbackWindowController : public WindowSlot<FeedbackWindowController> {
 public:
  virtual ~FeedbackWindowController() = default;
  virtual bool hasWindow() const { return false; }
  // Opens the window with "Include logs and light details" set to `includeLogs`; an open window
  // only comes forward, keeping its form.
  virtual void present(bool includeLogs) { (void)includeLogs; }
};

class SceneDraftStore : public WindowSlot<SceneDraftStore> {
 public:
  using LiveLights = std::function<QList<std::shared_ptr<NativeLight>>()>;
  virtual ~SceneDraftStore() = default;
  // Cancels an open scene draft before the engine stops.
  virtual void cancelBeforeQuit() {}
  // Re-reads the open draft after the engine's light list changed.
  virtual void refresh() {}
  // Whether the editor is on screen; an open draft previews on the lights only while it is.
  virtual void setOnScreen(bool visible) { (void)visible; }
  // Whether a draft is open or opening.
  virtual bool draftOpen() const { return false; }
  // The live lights that draft rows stand for.
  virtual void setLiveLights(LiveLights lights) { (void)lights; }
};

// The Looks store: what keeps the flyout open while Looks works (a measurement pins it), and
// whether the Looks pane exists to be shown as a tab.
class LightingStore : public QObject, public WindowSlot<LightingStore> {
  Q_OBJECT
 public:
  ~LightingStore() override = default;
  FlyoutPin flyoutPin() const { return pin_; }
  void setFlyoutPin(FlyoutPin pin) {
    if (pin == pin_) return;
    pin_ = pin;
    emit flyoutPinChanged();
  }
  virtual bool hasPane() const { return false; }
  // The first showing of Looks in a process lends the engine the camera; every showing sends
  // "flyoutOpen" and every hiding "flyoutClose" to the engine. `navigation` is kept (weakly) for
  // the camera permission's check that Looks is on screen.
  virtual void setLooksVisible(bool visible, AppNavigation* navigation);
  // Looks was in use when the flyout closed (a look shown on the lighting step), so the next
  // opening may return to it.
  virtual bool usedLooks() const { return false; }

 signals:
  void flyoutPinChanged();

 private:
  FlyoutPin pin_ = FlyoutPin::none;
  bool cameraActivated_ = false;
  bool visible_ = false;
};

// The agent-bridge and Stream Deck re-syncs and the update controller, and the two stores
// that the onboarding and settings pages bind to (QML types MCPStore and StreamDeckStore of
// Lumora.Integrations; null without them).
class Integrations : public WindowSlot<Integrations> {
 public:
  virtual ~Integrations() = default;
  virtual void autoSyncIfNeeded() {}
  virtual void startUpdater() { UpdateCoordinator::shared().start(); }
  virtual QObject* mcpStore() { return nullptr; }
  virtual QObject* streamDeckStore() { return nullptr; }
};

}  // namespace lumora::app
