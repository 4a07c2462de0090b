// Group functions of the C interface: each converts its arguments and runs one facade operation
// through Guard.
#include <cstdint>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_groups.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::GroupNavAdapter;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

namespace {

// Called only inside the guarded lambdas, so a failure to reach the engine gives the function's
// failure value and does not cross into C.
GroupNavAdapter& Adapter() { return NativeEngine::Process().GroupNav(); }

}  // namespace

extern "C" {

// 0 is also the failure value, so the app then sees an empty list.
int32_t lm_group_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_group_count, [] { return Adapter().GroupCount(); }, 0);
}

char* lm_group_id(int32_t index) {
  // The index is passed on unchecked; what a value outside the list gives is the adapter's affair.
  // Null marks a failure.
  return Guard::Value<char*>(
      guard_name::lm_group_id, [=] { return CopyOut(Adapter().GroupIdAt(index)); }, nullptr);
}

char* lm_group_name(const char* group_id) {
  // Capturing by reference is enough, since the lambda's result is needed before this function can
  // return.
  return Guard::Value<char*>(
      guard_name::lm_group_name, [&] { return CopyOut(Adapter().GroupName(TextIn(group_id))); },
      nullptr);
}

int32_t lm_group_handle(const char* group_id) {
  // A failure gives -1, which keeps it apart from a handle of 0.
  return Guard::Value<int32_t>(
      guard_name::lm_group_handle, [&] { return Adapter().GroupHandle(TextIn(group_id)); }, -1);
}

char* lm_group_of(const char* light_id) {
  return Guard::Value<char*>(
      guard_name::lm_group_of, [&] { return CopyOut(Adapter().GroupOf(TextIn(light_id))); },
      nullptr);
}

char* lm_group_create(const char* name) {
  // The text comes from the adapter's own answer to the creation, and null tells the app that the
  // call failed.
  return Guard::Value<char*>(
      guard_name::lm_group_create, [&] { return CopyOut(Adapter().GroupCreate(TextIn(name))); },
      nullptr);
}

void lm_group_delete(const char* group_id) {
  // With no return value, a failure here is not visible to the caller; the same holds for the
  // other functions that change groups.
  Guard::Run(guard_name::lm_group_delete, [&] { Adapter().GroupDelete(TextIn(group_id)); });
}

void lm_group_rename(const char* group_id, const char* name) {
  Guard::Run(guard_name::lm_group_rename,
             [&] { Adapter().GroupRename(TextIn(group_id), TextIn(name)); });
}

void lm_group_add_member(const char* group_id, const char* light_id) {
  // The group comes first and the light second. Both are plain text, so the compiler would not
  // notice a swap.
  Guard::Run(guard_name::lm_group_add_member,
             [&] { Adapter().GroupAddMember(TextIn(group_id), TextIn(light_id)); });
}

void lm_group_remove_member(const char* light_id) {
  // Only the light is named; the adapter has to find the group itself, as it does for lm_group_of.
  Guard::Run(guard_name::lm_group_remove_member,
             [&] { Adapter().GroupRemoveMember(TextIn(light_id)); });
}

void lm_set_groups_changed_callback(lm_groups_changed_callback callback) {
  // The pointer is captured by value, so the lambda does not depend on this function's parameter.
  Guard::Run(guard_name::lm_set_groups_changed_callback,
             [callback] { Adapter().SetGroupsChangedCallback(callback); });
}

}  // extern "C"
