// Saved-connection and web-link functions of the C interface: each converts its arguments and
// runs one facade operation through Guard.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/native/capi/c_text.h"
#include "engine/native/capi/connection_adapter.h"
#include "engine/native/capi/guard.h"
#include "engine/native/capi/guard_names.h"
#include "engine/native/capi/native_engine.h"
#include "engine/native/capi/web_link_adapter.h"
#include "lumora/native_groups.h"

namespace guard_name = lumora::capi::guard_name;
using lumora::capi::ConnectionAdapter;
using lumora::capi::CopyOut;
using lumora::capi::Guard;
using lumora::capi::NativeEngine;
using lumora::capi::TextIn;
using lumora::capi::WebLinkAdapter;
using lumora::core::SavedConnection;

namespace {

// Asked for on each call and not kept in a static. The exports call it inside the guarded lambda,
// so reaching the engine is guarded as well as the operation.
ConnectionAdapter& Connections() { return NativeEngine::Process().Connections(); }

// Returned by value: the adapter holds nothing but a reference to the settings, so one per call is
// cheap and carries no state from call to call.
WebLinkAdapter Links() { return WebLinkAdapter(NativeEngine::Process().Facade().Settings()); }

// Shared body of the id, title and detail getters: field picks one text out of the entry at index.
// An index without an entry gives an empty string, not null, so a list that shrank in the meantime
// reads as blank text.
template <class Field>
char* EntryText(int32_t index, Field field) {
  // Looked up once and held by value, so the test for an entry and the read of its field see the
  // same copy.
  const std::optional<SavedConnection> entry = Connections().At(index);
  return CopyOut(entry ? field(*entry) : std::string());
}

}  // namespace

extern "C" {

// ---- saved connections ----

void lm_connection_set_callback(lm_connection_callback callback) {
  Guard::Run(guard_name::lm_connection_set_callback,
             [callback] { Connections().SetCallback(callback); });
}

// No lock is held between this call and the getters, so an index below the count may have no entry
// by the time it is used.
int32_t lm_connection_count(void) {
  return Guard::Value<int32_t>(
      guard_name::lm_connection_count, [] { return Connections().Count(); }, 0);
}

char* lm_connection_id(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_connection_id,
      [=] { return EntryText(index, [](const SavedConnection& c) { return c.Id; }); }, nullptr);
}

// Looks the entry up anew, so it belongs to the id read for the same index only as long as the
// list hasn't changed between the two calls.
char* lm_connection_title(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_connection_title,
      [=] { return EntryText(index, [](const SavedConnection& c) { return c.Title; }); }, nullptr);
}

char* lm_connection_detail(int32_t index) {
  return Guard::Value<char*>(
      guard_name::lm_connection_detail,
      [=] { return EntryText(index, [](const SavedConnection& c) { return c.Detail; }); }, nullptr);
}

// Takes the id and not an index, so a list that moved since the app read it can't make this forget
// a different connection.
void lm_connection_forget(const char* connection_id) {
  Guard::Run(guard_name::lm_connection_forget,
             [&] { Connections().Forget(TextIn(connection_id)); });
}

// ---- web links ----

char* lm_link_changelog(void) {
  // The adapter and the string it returns are temporaries that end with this expression, so the
  // app has to be given a copy. The other link functions work the same way.
  return Guard::Value<char*>(
      guard_name::lm_link_changelog, [] { return CopyOut(Links().Changelog()); }, nullptr);
}

char* lm_link_help(void) {
  return Guard::Value<char*>(
      guard_name::lm_link_help, [] { return CopyOut(Links().Help()); }, nullptr);
}

char* lm_link_privacy(void) {
  return Guard::Value<char*>(
      guard_name::lm_link_privacy, [] { return CopyOut(Links().Privacy()); }, nullptr);
}

char* lm_link_terms(void) {
  return Guard::Value<char*>(
      guard_name::lm_link_terms, [] { return CopyOut(Links().Terms()); }, nullptr);
}

char* lm_link_community(void) {
  return Guard::Value<char*>(
      guard_name::lm_link_community, [] { return CopyOut(Links().Community()); }, nullptr);
}

// Keys are matched exactly, so "Elgato" gives an empty string where "elgato" gives the page.
char* lm_link_brand_support(const char* brand_key) {
  return Guard::Value<char*>(
      guard_name::lm_link_brand_support,
      [&] { return CopyOut(Links().BrandSupport(TextIn(brand_key))); }, nullptr);
}

// Accepts the guide keys "platform" and "tinytuya"; the brand key "tuya" gives an empty string
// here.
char* lm_link_tuya_guide(const char* guide_key) {
  return Guard::Value<char*>(
      guard_name::lm_link_tuya_guide, [&] { return CopyOut(Links().GuideLink(TextIn(guide_key))); },
      nullptr);
}

}  // extern "C"
