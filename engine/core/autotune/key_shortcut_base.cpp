/*
 * Holds a shortcut's values, announces changes of its error and maps its key and modifiers to
 * JSON. SetError is the one method here that raises the events; assignment goes through it, while
 * the copy constructor fills the fields directly.
 */
#include "engine/core/autotune/key_shortcut_base.h"

namespace lumora::core {

namespace {
constexpr std::string_view kErrorProperty = "Error";
}  // namespace

KeyShortcutBase::KeyShortcutBase(std::string name, Callback action, std::int32_t key,
                                 std::int32_t modifier1, std::int32_t modifier2)
    : name_(std::move(name)),
      action_(std::move(action)),
      key_(key),
      modifier1_(modifier1),
      modifier2_(modifier2) {}

// The two events are not in this list, so they start empty. A new field must be added here and in
// operator= by hand. The class declares no move operations, so moving a shortcut copies it too.
KeyShortcutBase::KeyShortcutBase(const KeyShortcutBase& other)
    : error_(other.error_),
      name_(other.name_),
      action_(other.action_),
      key_(other.key_),
      modifier1_(other.modifier1_),
      modifier2_(other.modifier2_),
      hwnd_(other.hwnd_),
      hotkey_id_(other.hotkey_id_) {}

KeyShortcutBase& KeyShortcutBase::operator=(const KeyShortcutBase& other) {
  if (this != &other) {
    // Subscribers of the assigned-to object hear of a changed error; the other fields change
    // silently.
    SetError(other.error_);
    name_ = other.name_;
    action_ = other.action_;
    key_ = other.key_;
    modifier1_ = other.modifier1_;
    modifier2_ = other.modifier2_;
    hwnd_ = other.hwnd_;
    hotkey_id_ = other.hotkey_id_;
  }
  return *this;
}

void KeyShortcutBase::SetError(std::optional<std::string> error) {
  if (error == error_) return;
  // Raised while error_ still holds the old value, so a subscriber can read it through Error().
  PropertyChanging.Raise(kErrorProperty);
  error_ = std::move(error);
  PropertyChanged.Raise(kErrorProperty);
}

}  // namespace lumora::core

namespace lumora::json {

void JsonForm<core::KeyShortcutBase>::Write(JsonWriter& w, const core::KeyShortcutBase& v) {
  w.BeginObject();
  WriteMember(w, "_key", v.Key());
  WriteMember(w, "_modifier1", v.Modifier1());
  WriteMember(w, "_modifier2", v.Modifier2());
  w.EndObject();
}

core::KeyShortcutBase JsonForm<core::KeyShortcutBase>::Read(const boost::json::value& v,
                                                            std::string_view what) {
  const ObjectReader reader(v, what);
  std::int32_t key = 0;
  std::int32_t modifier1 = 0;
  std::int32_t modifier2 = 0;
  // An absent key leaves its variable at 0, which adds nothing to CombinedModifiers.
  reader.Read("_key", key);
  reader.Read("_modifier1", modifier1);
  reader.Read("_modifier2", modifier2);
  core::KeyShortcutBase shortcut;
  shortcut.SetKey(key);
  shortcut.SetModifier1(modifier1);
  shortcut.SetModifier2(modifier2);
  return shortcut;
}

}  // namespace lumora::json
