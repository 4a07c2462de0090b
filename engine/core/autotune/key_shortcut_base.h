// A keyboard shortcut: its key and two modifiers, the action it runs and the error of its last
// registration. Only the key and the modifiers travel in JSON; the rest belongs to the running
// process.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/event.h"
#include "engine/base/json/json_form.h"

namespace lumora::core {

class KeyShortcutBase {
 public:
  using Callback = std::function<void()>;

  KeyShortcutBase() = default;
  KeyShortcutBase(std::string name, Callback action, std::int32_t key, std::int32_t modifier1,
                  std::int32_t modifier2);
  // A copy holds the same values and starts without subscribers of its own.
  KeyShortcutBase(const KeyShortcutBase& other);
  KeyShortcutBase& operator=(const KeyShortcutBase& other);

  std::int32_t CombinedModifiers() const { return modifier1_ | modifier2_; }

  const std::optional<std::string>& Error() const { return error_; }
  // Raises PropertyChanging and PropertyChanged with "Error" around a change; an equal value
  // raises nothing.
  void SetError(std::optional<std::string> error);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const Callback& Action() const { return action_; }
  void SetAction(Callback action) { action_ = std::move(action); }
  std::int32_t Key() const { return key_; }
  void SetKey(std::int32_t key) { key_ = key; }
  std::int32_t Modifier1() const { return modifier1_; }
  void SetModifier1(std::int32_t modifier) { modifier1_ = modifier; }
  std::int32_t Modifier2() const { return modifier2_; }
  void SetModifier2(std::int32_t modifier) { modifier2_ = modifier; }
  std::intptr_t Hwnd() const { return hwnd_; }
  void SetHwnd(std::intptr_t hwnd) { hwnd_ = hwnd; }
  std::int32_t HotkeyId() const { return hotkey_id_; }
  void SetHotkeyId(std::int32_t id) { hotkey_id_ = id; }

  // The name of the property about to change, and of the property that changed.
  Event<std::string_view> PropertyChanging;
  Event<std::string_view> PropertyChanged;

 private:
  std::optional<std::string> error_;
  std::string name_;
  Callback action_;
  std::int32_t key_ = 0;
  std::int32_t modifier1_ = 0;
  std::int32_t modifier2_ = 0;
  std::intptr_t hwnd_ = -1;
  std::int32_t hotkey_id_ = -1;
};

}  // namespace lumora::core

// {"_key": integer, "_modifier1": integer, "_modifier2": integer}; reading starts from a new
// shortcut, so every other member keeps its default.
template <>
struct lumora::json::JsonForm<lumora::core::KeyShortcutBase> {
  static void Write(JsonWriter& w, const lumora::core::KeyShortcutBase& v);
  static lumora::core::KeyShortcutBase Read(const boost::json::value& v, std::string_view what);
};
