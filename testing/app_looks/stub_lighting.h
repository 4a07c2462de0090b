// The stub engine's lighting controls, for the Looks tests: publish a snapshot document through
// the stub's callback thread, read and clear the command words it was sent, count its calls.
#pragma once

#include <dlfcn.h>

#include <QString>
#include <QStringList>
#include <cstdint>
#include <cstdlib>

#include "app/engine/lighting_native.h"

namespace lumora::testing {

struct StubLighting {
  void* library = dlopen(LUMORA_STUB_ENGINE, RTLD_NOW);
  void (*publish)(const char*, int32_t) = reinterpret_cast<void (*)(const char*, int32_t)>(
      dlsym(library, "lumora_stub_lighting_publish"));
  char* (*words)() = reinterpret_cast<char* (*)()>(dlsym(library, "lumora_stub_lighting_words"));
  void (*clear)() = reinterpret_cast<void (*)()>(dlsym(library, "lumora_stub_lighting_clear"));
  void (*reset)() = reinterpret_cast<void (*)()>(dlsym(library, "lumora_stub_reset"));
  int32_t (*count)(const char*) =
      reinterpret_cast<int32_t (*)(const char*)>(dlsym(library, "lumora_stub_count"));

  // "word|text|number", one per command sent since the last clear.
  QStringList Words() const {
    char* all = words();
    const QString text = QString::fromUtf8(all);
    ::free(all);
    return text.split('\n', Qt::SkipEmptyParts);
  }
};

inline StubLighting& TheStub() {
  static StubLighting stub;
  return stub;
}

// The Looks binder over the stub.
inline const app::camera::LightingNative& StubNative() {
  static const app::camera::LightingNative native({LUMORA_STUB_ENGINE});
  return native;
}

}  // namespace lumora::testing
