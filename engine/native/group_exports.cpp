// Group functions of the C interface: each converts its arguments and runs one facade operation
// through Guard.
#include <cstdint>

#include "engine/registry/c_text.h"
#include "engine/registry/group_nav_facade.h"
#include "engine/registry/guard.h"
#include "lumora/native_groups.h"

using lumora::registry::CopyOut;
using lumora::registry::GroupNavFacade;
using lumora::registry::Guard;
using lumora::registry::TextIn;

namespace {

GroupNavFacade& Facade() { return GroupNavFacade::Process(); }

}  // namespace

extern "C" {

int32_t lm_group_count(void) {
  return Guard::Value<int32_t>(
      "GroupCount", [] { return Facade().GroupCount(); }, 0);
}

char* lm_group_id(int32_t index) {
  return Guard::Value<char*>(
      "GroupId", [=] { return CopyOut(Facade().GroupIdAt(index)); }, nullptr);
}

char* lm_group_name(const char* group_id) {
  return Guard::Value<char*>(
      "GroupName", [&] { return CopyOut(Facade().GroupName(TextIn(group_id))); }, nullptr);
}

int32_t lm_group_handle(const char* group_id) {
  return Guard::Value<int32_t>(
      "GroupHandle", [&] { return Facade().GroupHandle(TextIn(group_id)); }, -1);
}

char* lm_group_of(const char* light_id) {
  return Guard::Value<char*>(
      "GroupOf", [&] { return CopyOut(Facade().GroupOf(TextIn(light_id))); }, nullptr);
}

char* lm_group_create(const char* name) {
  return Guard::Value<char*>(
      "GroupCreate", [&] { return CopyOut(Facade().GroupCreate(TextIn(name))); }, nullptr);
}

void lm_group_delete(const char* group_id) {
  Guard::Run("GroupDelete", [&] { Facade().GroupDelete(TextIn(group_id)); });
}

void lm_group_rename(const char* group_id, const char* name) {
  Guard::Run("GroupRename", [&] { Facade().GroupRename(TextIn(group_id), TextIn(name)); });
}

void lm_group_add_member(const char* group_id, const char* light_id) {
  Guard::Run("GroupAddMember",
             [&] { Facade().GroupAddMember(TextIn(group_id), TextIn(light_id)); });
}

void lm_group_remove_member(const char* light_id) {
  Guard::Run("GroupRemoveMember", [&] { Facade().GroupRemoveMember(TextIn(light_id)); });
}

void lm_set_groups_changed_callback(lm_groups_changed_callback callback) {
  Guard::Run("SetGroupsChangedCallback",
             [callback] { Facade().SetGroupsChangedCallback(callback); });
}

}  // extern "C"
