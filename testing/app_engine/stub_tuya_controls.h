// The stub engine's controls that the Smart Life tests drive, looked up in the library the
// binder opened.
#pragma once

#include <dlfcn.h>

#include <QString>
#include <cstdlib>
#include <type_traits>

#include "testing/app_engine/stub_engine.h"

namespace lumora::testing {

struct StubTuyaControls {
  lumora_stub_reset_fn reset = nullptr;
  lumora_stub_count_fn count = nullptr;
  lumora_stub_calls_fn callList = nullptr;
  lumora_stub_answer_fn answer = nullptr;
  lumora_stub_tuya_reset_fn tuyaReset = nullptr;
  lumora_stub_tuya_set_fn set = nullptr;
  lumora_stub_tuya_candidates_fn candidates = nullptr;
  lumora_stub_tuya_cloud_fn cloud = nullptr;
  lumora_stub_tuya_fire_fn fire = nullptr;

  // False when one of them is missing; every scripted value starts cleared.
  bool bind(void* library) {
    const auto get = [library](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
      return fn != nullptr;
    };
    const bool all = get(reset, "lumora_stub_reset") && get(count, "lumora_stub_count") &&
                     get(callList, "lumora_stub_calls") && get(answer, "lumora_stub_answer") &&
                     get(tuyaReset, "lumora_stub_tuya_reset") && get(set, "lumora_stub_tuya_set") &&
                     get(candidates, "lumora_stub_tuya_candidates") &&
                     get(cloud, "lumora_stub_tuya_cloud") && get(fire, "lumora_stub_tuya_fire");
    if (!all) return false;
    reset();
    tuyaReset();
    return true;
  }
  // Every call so far, as lumora_stub_calls joins them.
  QString calls() const {
    char* text = callList();
    const QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }
};

}  // namespace lumora::testing
