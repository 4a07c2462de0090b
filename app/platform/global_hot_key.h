// The one system-wide shortcut that switches all lights off and back (Shift-Super-L unless the
// user chose another): the value type, the X11 key grabs and the store that keeps it in the
// engine setting "mac.hotkey.toggleAllLights". The grab fires on the release that follows the
// grabbed press. Wayland has no global hot keys, so there registration fails and is logged.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct HotKey {
  // Modifier bits of the stored flags; other bits are kept and ignored.
  static constexpr uint64_t kShift = 0x20000;
  static constexpr uint64_t kControl = 0x40000;
  static constexpr uint64_t kOption = 0x80000;    // Alt
  static constexpr uint64_t kCommand = 0x100000;  // Super

  uint16_t keyCode = 0;  // the X11 keysym of the key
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
  // The X11 modifier mask: Super is Mod4, Alt Mod1.
  uint16_t x11Modifiers() const;
  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// The live X11 grabs. Every `add` first needs an X11 display; a grab another client holds is
// refused with the reason.
class GlobalHotKeyManager : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
 public:
  explicit GlobalHotKeyManager(QObject* parent = nullptr);
  ~GlobalHotKeyManager() override;

  // Grabs the key with its modifiers (and with Caps Lock and Num Lock in every combination);
  // `action` runs on the main thread at the release that follows the grabbed press. Answers the
  // reason when the grab was refused, else nothing. The registration is kept either way.
  std::optional<QString> add(const HotKey& key, std::function<void()> action);
  void removeAllHotKeys();
  // The registrations, refused ones included.
  int count() const { return int(registrations_.size()); }
  // The X11 grabs held now.
  int grabCount() const;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  // The release of a grabbed combination arrived; its action runs next.
  void released();

 private:
  struct Registration {
    HotKey key;
    uint16_t modifiers = 0;
    QList<uint8_t> keycodes;  // grabbed
    std::function<void()> action;
    bool pressed = false;
  };
  QList<Registration> registrations_;
  bool filtering_ = false;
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
