// The group, navigator, saved-connection and web-link functions bound by name from the library
// that a scenario loaded, the way the app binds them.
#pragma once

#include <string>
#include <vector>

#include "lumora/native_groups.h"

namespace lumora::testing {

struct GroupsBinding {
#define LM_GROUPS_BINDING_FIELD(ret, name, params) ret(*name) params = nullptr;
  LM_GROUP_FUNCTIONS(LM_GROUPS_BINDING_FIELD)
  LM_NAV_FUNCTIONS(LM_GROUPS_BINDING_FIELD)
  LM_CONNECTION_FUNCTIONS(LM_GROUPS_BINDING_FIELD)
  LM_WEB_LINK_FUNCTIONS(LM_GROUPS_BINDING_FIELD)
#undef LM_GROUPS_BINDING_FIELD

  // Names that did not resolve are listed in `missing` and left null.
  static GroupsBinding Load(void* library, std::vector<std::string>& missing);
};

}  // namespace lumora::testing
