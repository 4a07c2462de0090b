// The app tests' view of the stub engine's telemetry side: arguments of recorded calls, the
// feedback callback's firing, and the common controls, looked up in the library a binder opened.
#pragma once

#include <dlfcn.h>

#include <QString>
#include <QStringList>
#include <cstdlib>

#include "testing/app_engine/stub_engine.h"

namespace lumora::testing {

struct StubTelemetry {
  explicit StubTelemetry(void* library) {
    const auto get = [library](auto& fn, const char* name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(library, name));
    };
    get(resetFn, "lumora_stub_reset");
    get(answerFn, "lumora_stub_answer");
    get(countFn, "lumora_stub_count");
    get(threadFn, "lumora_stub_thread");
    get(argsFn, "lumora_stub_telemetry_args");
    get(clearFn, "lumora_stub_telemetry_clear");
    get(fireFn, "lumora_stub_feedback_fire");
  }
  void reset() const {
    resetFn();
    clearFn();
  }
  void answer(const char* name, const char* value) const { answerFn(name, value); }
  int count(const char* name) const { return countFn(name); }
  int64_t thread(const char* name, int nth) const { return threadFn(name, nth); }
  // The arguments of the nth call, none when there is no such call.
  std::optional<QStringList> args(const char* name, int nth = 0) const {
    char* text = argsFn(name, nth);
    if (text == nullptr) return std::nullopt;
    QStringList out = QString::fromUtf8(text).split(QChar(0x1f));
    std::free(text);
    return out;
  }
  void fireFeedback(int times) const { fireFn(times); }

  lumora_stub_reset_fn resetFn = nullptr;
  lumora_stub_answer_fn answerFn = nullptr;
  lumora_stub_count_fn countFn = nullptr;
  lumora_stub_thread_fn threadFn = nullptr;
  lumora_stub_telemetry_args_fn argsFn = nullptr;
  lumora_stub_telemetry_clear_fn clearFn = nullptr;
  lumora_stub_feedback_fire_fn fireFn = nullptr;
};

}  // namespace lumora::testing
