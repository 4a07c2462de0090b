// The engine bound the way the app binds it: dlopen the library and look every function of
// native.h's list up by name into the shared table of function pointers.
#pragma once

#include <string>
#include <vector>

#include "lumora/native_table.h"

namespace lumora::testing {

struct NativeBinding : NativeFunctionTable {
  // Loads with RTLD_NOW. Names that did not resolve are listed in `missing` and left null;
  // throws when the library does not load at all.
  static NativeBinding Load(const std::string& path, std::vector<std::string>& missing);

  void* library = nullptr;
};

// The library this build made.
const char* NativeLibraryPath();

}  // namespace lumora::testing
