// Navigator functions of the C interface: layout rows, drop decisions and drops, each one facade
// operation through Guard.
#include <cstdint>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "lumora/native_groups.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::CopyOut;
using lumora::capi::CopyOutOptional;
using lumora::capi::GroupNavAdapter;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;

namespace {

// Serves the navigator in two exchanges, both resting on what the adapter remembers. A layout call
// comes first, and the row readers then take nothing but an index into it. A drop decision
// likewise comes before the field readers, which take only a field number. Performing a drop takes
// the full set of arguments again, so it does not lean on an earlier decision's arguments.
GroupNavAdapter& Adapter() { return NativeEngine::Process().GroupNav(); }

}  // namespace

extern "C" {

// Run this again after the order or the folded folders change, since the row readers receive
// neither of them.
int32_t lm_nav_layout(const char* order_key, const char* collapsed_folders) {
  return Guard::Value<int32_t>(
      guard_name::lm_nav_layout,
      [&] { return Adapter().NavLayout(TextIn(order_key), TextIn(collapsed_folders)); }, 0);
}

char* lm_nav_row_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_nav_row_id, [=] { return CopyOut(Adapter().NavRowId(index)); }, nullptr);
}

int32_t lm_nav_row_kind(int32_t index) {
  // The fallback is -1 and not 0, which keeps a failure apart from a row kind numbered 0.
  return Guard::Value<int32_t>(
      guard_name::lm_nav_row_kind, [=] { return Adapter().NavRowKindAt(index); }, -1);
}

// Meant to be called before lm_nav_drop_string and lm_nav_drop_int, which do not name the drag
// they describe.
int32_t lm_nav_drop_decide(const char* dragged_row_id, int32_t zone, const char* over_row_id,
                           int32_t band) {
  return Guard::Value<int32_t>(
      guard_name::lm_nav_drop_decide,
      [&] {
        return Adapter().NavDropDecide(TextIn(dragged_row_id), zone, TextIn(over_row_id), band);
      },
      0);
}

char* lm_nav_drop_string(int32_t field) {
  return Guard::Value<char*>(
      guard_name::lm_nav_drop_string, [=] { return CopyOut(Adapter().NavDropString(field)); },
      nullptr);
}

// A failure gives 0, which a field may also hold.
int32_t lm_nav_drop_int(int32_t field) {
  return Guard::Value<int32_t>(
      guard_name::lm_nav_drop_int, [=] { return Adapter().NavDropInt(field); }, 0);
}

// Takes the same four arguments in the same order as lm_nav_drop_decide, so a caller can pass on
// what it asked about. The result is optional, since a drop may have no text to give.
char* lm_nav_drop_perform(const char* dragged_row_id, int32_t zone, const char* over_row_id,
                          int32_t band) {
  return Guard::Value<char*>(
      guard_name::lm_nav_drop_perform,
      [&] {
        return CopyOutOptional(
            Adapter().NavDropPerform(TextIn(dragged_row_id), zone, TextIn(over_row_id), band));
      },
      nullptr);
}

// The whole set of lights arrives as one text, which the adapter takes apart.
char* lm_nav_group_lights(const char* light_ids) {
  return Guard::Value<char*>(
      guard_name::lm_nav_group_lights,
      [&] { return CopyOut(Adapter().NavGroupLights(TextIn(light_ids))); }, nullptr);
}

}  // extern "C"
