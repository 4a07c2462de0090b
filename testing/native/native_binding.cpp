/*
 * Opens the engine library and fills the inherited function table from its handle, which the
 * returned binding keeps.
 */
#include "testing/native/native_binding.h"

#include <dlfcn.h>

#include <stdexcept>

namespace lumora::testing {

NativeBinding NativeBinding::Load(const std::string& path, std::vector<std::string>& missing) {
  NativeBinding b;
  b.library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (b.library == nullptr) {
    // Reading dlerror clears it, so the result is kept, and it may be null.
    const char* why = ::dlerror();
    throw std::runtime_error("cannot load " + path + ": " + (why ? why : "unknown"));
  }
  LookUpAll(b.library, b, [&](const char* name) { missing.emplace_back(name); });
  return b;
}

const char* NativeLibraryPath() { return LUMORA_NATIVE_LIBRARY; }

}  // namespace lumora::testing
