/*
 * Resolves the listed C functions by name in an already opened library and collects the names it
 * lacks.
 */
#include "testing/native/native_groups_binding.h"

#include <dlfcn.h>

namespace lumora::testing {

// Appends to `missing` without clearing it; the pointers hold only while `library` stays loaded.
GroupsBinding GroupsBinding::Load(void* library, std::vector<std::string>& missing) {
  GroupsBinding b;
#define LM_GROUPS_BINDING_LOOKUP(ret, name, params)                     \
  b.name = reinterpret_cast<decltype(b.name)>(::dlsym(library, #name)); \
  if (b.name == nullptr) missing.emplace_back(#name);
  LM_GROUP_FUNCTIONS(LM_GROUPS_BINDING_LOOKUP)
  LM_NAV_FUNCTIONS(LM_GROUPS_BINDING_LOOKUP)
  LM_CONNECTION_FUNCTIONS(LM_GROUPS_BINDING_LOOKUP)
  LM_WEB_LINK_FUNCTIONS(LM_GROUPS_BINDING_LOOKUP)
#undef LM_GROUPS_BINDING_LOOKUP
  return b;
}

}  // namespace lumora::testing
