// Core, settings, callback, notice, start, mock and slider functions of the C interface: each
// converts its arguments and runs one facade operation through Guard.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/base/version/engine_version.h"
#include "engine/core/model/mock_lights.h"
#include "engine/core/model/typed_value.h"
#include "engine/lights/maker_table.h"
#include "engine/native/capi/c_text.h"
#include "engine/native/capi/callback_slots.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CallbackSlots;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::facade::EngineFacade;

namespace {

// Called inside the guarded lambdas rather than before them, so that reaching the engine is
// covered by Guard too.
EngineFacade& Facade() { return NativeEngine::Process().Facade(); }

constexpr char kUsbOnlyNoticeMessage[] =
    "Connect this light with a USB-C cable. Wi-Fi control isn't supported.";

}  // namespace

// Every listed export must be defined here or in a sibling file: the table makes a missing one a
// link error of the library rather than a null binding in the app.
#define LM_ADDRESS_OF(ret, name, params, guard) reinterpret_cast<const void*>(&name),
// A const object at namespace scope is private to its file in C++ unless an extern declaration
// comes first; this one gives the table external linkage.
extern const void* const kLumoraExportTable[];
// The macro turns each entry of LM_FUNCTIONS into an address with a comma behind it, so two
// functions a and b become &a, &b, and the nullptr both follows the last comma and marks the end.
const void* const kLumoraExportTable[] = {LM_FUNCTIONS(LM_ADDRESS_OF) nullptr};
#undef LM_ADDRESS_OF

extern "C" {

// ---- core ----

char* lm_version(void) {
  // A fixed label of its own, not derived from the engine version that lm_app_version returns;
  // changing one leaves the other as it was.
  return Guard::Value<char*>(
      guard_name::lm_version, [] { return CopyOut("Lumora.Native 0.2 (light export surface)"); },
      nullptr);
}

char* lm_app_version(void) {
  return Guard::Value<char*>(
      guard_name::lm_app_version, [] { return CopyOut(lumora::base::kEngineVersion); }, nullptr);
}

// Yes-or-no answers cross the C interface as exactly 1 or 0, here and in the functions below.
int32_t lm_build_is_test(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_build_is_test, [] { return LUMORA_TEST_BUILD ? 1 : 0; }, 0);
}

// Accepts only memory from the malloc family, so text handed to the app must be allocated that way
// and not with new. Null is allowed and does nothing.
void lm_string_free(char* text) {
  Guard::Run(guard_name::lm_string_free, [text] { std::free(text); });
}

int32_t lm_shutdown(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_shutdown, [] { return Facade().Shutdown() ? 1 : 0; }, 0);
}

// ---- settings ----

int32_t lm_setting_get_int(const char* key, int32_t default_value) {
  // The type of the default decides which kind of value is read: a number here, a bool or a text
  // in the two getters below.
  return Guard::Value<int32_t>(
      guard_name::lm_setting_get_int,
      [&] { return Facade().Settings().Get(TextIn(key), default_value); }, 0);
}

void lm_setting_set_int(const char* key, int32_t value) {
  Guard::Run(guard_name::lm_setting_set_int, [&] { Facade().Settings().Set(TextIn(key), value); });
}

// The default is reduced to true or false before the lookup, so a default of 5 for a key that
// isn't set comes back as 1, not 5.
int32_t lm_setting_get_bool(const char* key, int32_t default_value) {
  return Guard::Value<int32_t>(
      guard_name::lm_setting_get_bool,
      [&] { return Facade().Settings().Get(TextIn(key), default_value != 0) ? 1 : 0; }, 0);
}

// Goes through the facade's own SetSettingBool, whereas the number and text setters write to the
// settings directly. Keep that route when changing this, or whatever the facade does on a boolean
// change is bypassed.
void lm_setting_set_bool(const char* key, int32_t value) {
  Guard::Run(guard_name::lm_setting_set_bool,
             [&] { Facade().SetSettingBool(TextIn(key), value != 0); });
}

// The alternative result is a copy of the caller's default, where the other text functions name
// null. It is passed as a lambda, so no copy has to be allocated up front and then thrown away.
char* lm_setting_get_string(const char* key, const char* default_value) {
  return Guard::Nint(
      guard_name::lm_setting_get_string,
      [&] { return CopyOut(Facade().Settings().Get(TextIn(key), TextIn(default_value))); },
      [&] { return CopyOut(TextIn(default_value)); });
}

void lm_setting_set_string(const char* key, const char* value) {
  Guard::Run(guard_name::lm_setting_set_string,
             [&] { Facade().Settings().Set(TextIn(key), TextIn(value)); });
}

// ---- callbacks ----

void lm_set_change_callback(lm_change_callback callback) {
  Guard::Run(guard_name::lm_set_change_callback,
             [callback] { NativeEngine::Process().Callbacks().SetChange(callback); });
}

void lm_set_lights_changed_callback(lm_notify_callback callback) {
  Guard::Run(guard_name::lm_set_lights_changed_callback,
             [callback] { NativeEngine::Process().Callbacks().SetLightsChanged(callback); });
}

// ---- USB-only notice ----

char* lm_usb_only_notice_title(void) {
  return Guard::Value<char*>(
      guard_name::lm_usb_only_notice_title, [] { return CopyOut(Facade().UsbOnly().Title()); },
      nullptr);
}

// Unlike the title, the message isn't asked of the facade: the same text is returned whether or
// not a notice is open.
char* lm_usb_only_notice_message(void) {
  return Guard::Value<char*>(
      guard_name::lm_usb_only_notice_message, [] { return CopyOut(kUsbOnlyNoticeMessage); },
      nullptr);
}

void lm_usb_only_notice_dismiss(void) {
  Guard::Run(guard_name::lm_usb_only_notice_dismiss, [] { Facade().UsbOnly().Dismiss(); });
}

// ---- links and app state ----

intptr_t lm_lights_claim(void) {
  // The token stands for this one claim; the app has to keep it and hand the same number to
  // lm_claim_release.
  return Guard::Value<intptr_t>(
      guard_name::lm_lights_claim, [] { return static_cast<intptr_t>(Facade().Claims().Claim()); },
      0);
}

void lm_claim_release(intptr_t token) {
  Guard::Run(guard_name::lm_claim_release, [token] { Facade().Claims().Release(token); });
}

void lm_note_interactive_launch(void) {
  Guard::Run(guard_name::lm_note_interactive_launch,
             [] { Facade().LinkActivity().NoteInteractiveLaunch(); });
}

void lm_lights_set_backgrounded(int32_t backgrounded) {
  Guard::Run(guard_name::lm_lights_set_backgrounded,
             [backgrounded] { Facade().LinkActivity().SetBackgrounded(backgrounded != 0); });
}

// ---- start ----

void lm_start_discovery(void) {
  Guard::Run(guard_name::lm_start_discovery, [] { Facade().StartDiscovery(); });
}

// Lists the start functions of one moment, one name per line in the order StartFunctions gives
// them: a and b become "a\nb", with no line break at the end. A number outside the range gives
// null, while a valid moment without functions gives an empty text, so the app can tell the two
// apart.
char* lm_start_order(int32_t moment) {
  // The return type is spelled out because the lambda returns both nullptr and a char*, from which
  // no single type can be deduced.
  return Guard::Value<char*>(guard_name::lm_start_order, [moment]() -> char* {
    using lumora::lights::AppStart;
    // The plain number is checked before the cast, since a cast accepts values that name no
    // moment. The check relies on kNetwork being the lowest and kBluetooth the highest moment; one
    // added outside them needs wider bounds.
    if (moment < static_cast<int32_t>(AppStart::kNetwork) ||
        moment > static_cast<int32_t>(AppStart::kBluetooth)) {
      return nullptr;
    }
    std::string lines;
    for (std::string_view name : lumora::lights::StartFunctions(lumora::lights::EngineMakers(),
                                                                static_cast<AppStart>(moment))) {
      // The separator goes in front of every name but the first, which is why no line break trails
      // the list.
      if (!lines.empty()) lines += '\n';
      lines += name;
    }
    return CopyOut(lines);
  }, nullptr);
}

// ---- mock modes ----

void lm_seed_mock_lights(void) {
  Guard::Run(guard_name::lm_seed_mock_lights, [] { Facade().SeedMockLights(); });
}

int32_t lm_mock_hardware_enabled(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_mock_hardware_enabled,
      [] { return Facade().Settings().Get(lumora::core::MockLights::kSettingKey, false) ? 1 : 0; },
      0);
}

// Goes through the facade and doesn't write the setting here, though the getter above reads just
// the stored key, with false as its default. Pairing below is split the same way.
void lm_mock_hardware_set(int32_t on) {
  Guard::Run(guard_name::lm_mock_hardware_set, [on] { Facade().SetMockHardware(on != 0); });
}

int32_t lm_mock_pairing_enabled(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_mock_pairing_enabled,
      [] { return Facade().Settings().Get(EngineFacade::kMockPairingKey, false) ? 1 : 0; }, 0);
}

void lm_mock_pairing_set(int32_t on) {
  Guard::Run(guard_name::lm_mock_pairing_set, [on] { Facade().SetMockPairing(on != 0); });
}

// A static question to the facade's class, so unlike its neighbours it doesn't fetch the process's
// engine.
int32_t lm_real_lights_suppressed(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_real_lights_suppressed,
      [] { return EngineFacade::RealLightsSuppressed() ? 1 : 0; }, 0);
}

// ---- typed slider value ----

int32_t lm_commit_typed_value(const char* text, const char* unit, int32_t accepted, int32_t side,
                              double* value) {
  // Gives two results: the return value says whether the text was accepted, and the number itself
  // goes out through value.
  return Guard::Value<int32_t>(
      guard_name::lm_commit_typed_value,
      [&] {
        // The number is collected in a local first, so a rejected text returns 0 and leaves the
        // caller's *value as it was.
        double committed = 0;
        if (!lumora::core::TypedValue::TryCommit(TextIn(text), TextIn(unit), accepted != 0,
                                                 static_cast<lumora::core::TypedSide>(side),
                                                 committed)) {
          return 0;
        }
        // Null is allowed for a caller that only wants to know whether the text is accepted; it
        // still gets 1.
        if (value != nullptr) *value = committed;
        return 1;
      },
      0);
}

}  // extern "C"
