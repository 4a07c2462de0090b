// The one system-wide shortcut that switches all lights off and back (Shift-Super-L unless the
// user chose another): the value type, the registrations (the desktop portal's GlobalShortcuts in
// portal_hot_keys.h, X11 key grabs here) and the store that keeps it in the engine setting
// "mac.hotkey.toggleAllLights". The shortcut fires on the release that follows its press.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct HotKey {
  // Modifier bits of the stored flags; other bits are kept and ignored.
  static constexpr uint64_t kShift = 0x20000;
  static constexpr uint64_t kControl = 0x40000;
  static constexpr uint64_t kOption = 0x80000;    // Alt
  static constexpr uint64_t kCommand = 0x100000;  // Super

  // The X11 keysym of the key; 32 bits for the Unicode keysyms (0x01000000 + code point).
  uint32_t keyCode = 0;
  std::optional<QString> character;
  uint64_t flags = 0;

  // Shift-Super-L.
  static HotKey defaultKey() { return {108, QStringLiteral("L"), kShift | kCommand}; }
  // {"keyCode", "character" (left out when absent), "flags"}.
  QByteArray toJson() const;
  // Needs "keyCode" and "flags"; "character" may be missing.
  static std::optional<HotKey> fromJson(const QByteArray& json);
  // For a screen reader: "Control Alt Shift Super", then the key ("Control Alt K").
  QString spokenValue() const;
  // For the settings window, as the desktop writes shortcuts: "Ctrl+Alt+Shift+Super+K" with only
  // the held modifiers.
  QString displayValue() const;
  // Whether a desktop's description of a trigger ("Ctrl+Alt+K", "Meta+Shift+L", "CTRL+ALT+k")
  // names this combination, whatever the order and spelling of the modifiers.
  bool matchesDescription(const QString& description) const;
  // The X11 modifier mask: Super is Mod4, Alt Mod1.
  uint16_t x11Modifiers() const;
  // As the desktop portal takes a trigger: "CTRL+ALT+SHIFT+LOGO+" and the keysym's name
  // ("CTRL+ALT+k").
  QString portalTrigger() const;
  // The keysym that types the letter or digit, of any script; none for other characters.
  static std::optional<uint32_t> keysymOf(char32_t character);
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// The error line under "hotkey" for a registration that failed.
void logHotKeyRefusal(const QString& reason);

// The app's registrations of global hot keys, whichever way the desktop offers them: the portal's
// GlobalShortcuts or X11 key grabs (`forDesktop` picks at launch). An action runs on the main
// thread at the release that follows the combination's press.
class GlobalHotKeyManager : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The portal's GlobalShortcuts over the session bus where the portal offers them, with the X11
  // grabs where it refuses; the X11 grabs alone without a session bus.
  static std::unique_ptr<GlobalHotKeyManager> forDesktop();

  // Registers the combination. Kept also when refused; a desktop that answers later says so
  // through `changed`.
  virtual void add(const HotKey& key, std::function<void()> action) = 0;
  virtual void removeAllHotKeys() = 0;
  // The registrations, refused ones included.
  virtual int count() const = 0;
  // The combination as the desktop reports that it bound the last one, when it reports one.
  virtual QString desktopTrigger() const { return {}; }
  // The last registration found no way to a global hot key at all (not merely a combination
  // another program holds).
  virtual bool unavailable() const = 0;

 signals:
  // The release of a registered combination arrived; its action runs next.
  void released();
  // `desktopTrigger` or `unavailable` may have changed.
  void changed();
};

// The live X11 grabs. Every `add` first needs an X11 display; a grab another client holds is
// refused with the reason. When the keyboard's mapping changes (another layout, xmodmap), each
// registration is grabbed again on the keys that make its keysym then. Under XWayland a grab
// sees keys only while one of the app's own windows has focus, so there it counts as no way at
// all.
class X11HotKeyManager : public GlobalHotKeyManager, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit X11HotKeyManager(QObject* parent = nullptr);
  ~X11HotKeyManager() override;

  // Grabs the key with its modifiers (and with Caps Lock and Num Lock in every combination).
  void add(const HotKey& key, std::function<void()> action) override;
  void removeAllHotKeys() override;
  int count() const override { return int(registrations_.size()); }
  bool unavailable() const override { return unavailable_; }
  // Why the last registration is not grabbed (at its `add` or after a mapping change); nothing
  // when it is.
  const std::optional<QString>& refusal() const { return refusal_; }
  // The registrations grabbed now.
  int grabCount() const;
  // The keycodes grabbed now, of every registration.
  QList<uint8_t> grabbedKeycodes() const;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  struct Registration {
    HotKey key;
    uint16_t modifiers = 0;
    QList<uint8_t> keycodes;         // that made the keysym at the last grab
    std::optional<QString> refusal;  // why they are not grabbed
    std::function<void()> action;
    bool pressed = false;
  };
  // Grabs these keys (the ones that make the keysym now), all or none of them.
  static void grab(Registration& r, QList<uint8_t> keycodes);
  static void ungrab(const Registration& r);
  // After a mapping change: grabs again whatever moved.
  void followMapping();

  QList<Registration> registrations_;
  std::optional<QString> refusal_;
  bool unavailable_ = false;
  bool filtering_ = false;
  uint8_t xkbEvent_ = 0;  // the XKB extension's event code; 0 without it
  bool followQueued_ = false;
};

// Loads the stored shortcut (the default when nothing is stored, none for "none"), stores a new
// one and registers it. Main thread only.
class GlobalHotKeyStore : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kSettingKey = "mac.hotkey.toggleAllLights";

  GlobalHotKeyStore(const NativeLib& lib, GlobalHotKeyManager& manager,
                    std::function<void()> action, QObject* parent = nullptr);

  const std::optional<HotKey>& hotKey() const { return hotKey_; }
  void set(const std::optional<HotKey>& key);
  // Replaces any earlier registration with the stored shortcut's.
  void registerHotKey();

 signals:
  void hotKeyChanged();

 private:
  const NativeLib& lib_;
  GlobalHotKeyManager& manager_;
  std::function<void()> action_;
  std::optional<HotKey> hotKey_;
};

}  // namespace lumora::app
