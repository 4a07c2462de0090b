/* One function pointer per export of LM_FUNCTIONS, for programs that load the engine with dlopen
 * (the app, the tests) instead of linking it. C++ only. */
#ifndef LUMORA_NATIVE_TABLE_H
#define LUMORA_NATIVE_TABLE_H

#include <dlfcn.h>

#include "lumora/native.h"

namespace lumora {

struct NativeFunctionTable {
#define LM_TABLE_FIELD(ret, name, params, guard) ret(*name) params = nullptr;
  LM_FUNCTIONS(LM_TABLE_FIELD)
#undef LM_TABLE_FIELD
};

// A required name that the list lacks fails here, at build time.
#define LM_TABLE_HAS_REQUIRED(name)                           \
  static_assert(sizeof(&NativeFunctionTable::name) > 0, #name \
                " is required "                               \
                "but not in LM_FUNCTIONS");
LM_REQUIRED_FUNCTIONS(LM_TABLE_HAS_REQUIRED)
#undef LM_TABLE_HAS_REQUIRED

// Looks every name of the list up in `library` with dlsym; a name that does not resolve stays
// null and is handed to `on_missing`.
template <class OnMissing>
void LookUpAll(void* library, NativeFunctionTable& table, OnMissing&& on_missing) {
#define LM_TABLE_LOOKUP(ret, name, params, guard)                               \
  table.name = reinterpret_cast<decltype(table.name)>(::dlsym(library, #name)); \
  if (table.name == nullptr) on_missing(#name);
  LM_FUNCTIONS(LM_TABLE_LOOKUP)
#undef LM_TABLE_LOOKUP
}

}  // namespace lumora

#endif /* LUMORA_NATIVE_TABLE_H */
