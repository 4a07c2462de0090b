// The stub engine's scriptable light table: lights with values and tones, groups, navigator rows
// and the three change callbacks, which the control functions fire from a thread of the stub's
// own. Until a test adds a light or a group the light functions answer what was scripted by name.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace lumora::stub {
namespace {

// Bit 30 marks a group handle, so lights and groups share one positive int32 range. The second
// group, at position 1, has handle 1073741825.
constexpr int32_t kGroupBit = 1 << 30;

// The position in an entry's tones vector is the index that the lm_light_tone_* functions take.
struct Tone {
  std::string id;
  std::string label;
  int32_t control = 0;
  int32_t accurate = 0;
};

// One record serves lights and groups. Each value type has its own map, so the same key number can
// hold a text and an int without clashing. A key that was never set reads as empty text or zero.
struct Entry {
  std::map<int32_t, std::string> strings;
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, double> doubles;
  std::map<int32_t, uint32_t> colours;
  std::vector<Tone> tones;
};

// mu guards the plain fields. The three callbacks are atomics instead, so they can be registered
// and loaded without taking mu.
struct Table {
  std::mutex mu;
  // Set by the first light or group added, and also by lumora_stub_lights_clear, so a cleared
  // table reports 0 lights instead of the scripted count.
  bool active = false;
  std::vector<Entry> lights;
  std::vector<Entry> groups;  // strings[0] id, strings[1] name
  // Rows as the test scripted them. The row getters do not read this list.
  std::vector<std::pair<std::string, int32_t>> nav;
  // The copy of nav made by the latest lm_nav_layout, which the row getters read. A row added
  // afterwards appears only after the next layout.
  std::vector<std::pair<std::string, int32_t>> laidOut;
  std::atomic<lm_change_callback> change{nullptr};
  std::atomic<lm_notify_callback> lightsChanged{nullptr};
  std::atomic<lm_groups_changed_callback> groupsChanged{nullptr};
  // One entry for each firing of the latest lumora_stub_fire call.
  std::vector<int64_t> fireTimes;  // steady clock, ns
};

Table& T() {
  static Table table;
  return table;
}

// The caller must hold t.mu, and may use the pointer only while holding it, since adding a light
// or group can move the entries.
Entry* EntryOf(Table& t, int32_t handle) {
  if ((handle & kGroupBit) != 0) {
    // Clearing the bit leaves the position: 1073741825 becomes 1. A handle of -1 also has bit 30
    // set and lands here, but stays negative, so the check for i >= 0 turns it into null.
    const int32_t i = handle & ~kGroupBit;
    return i >= 0 && i < static_cast<int32_t>(t.groups.size()) ? &t.groups[i] : nullptr;
  }
  return handle >= 0 && handle < static_cast<int32_t>(t.lights.size()) ? &t.lights[handle]
                                                                       : nullptr;
}

// The caller frees the copy. Empty text stays an empty string here, not null.
char* Dup(const std::string& s) { return ::strdup(s.c_str()); }

// Handle 0, key 4 and value "2" give "0|4|2", the form in which the setters' calls are recorded.
std::string Args(int32_t h, int32_t key, const std::string& value) {
  return std::to_string(h) + "|" + std::to_string(key) + "|" + value;
}

}  // namespace
}  // namespace lumora::stub

using lumora::stub::Answer;
using lumora::stub::Record;
using lumora::stub::T;

extern "C" {

int32_t lm_light_count(void) {
  Record("lm_light_count", {});
  auto& t = T();
  {
    std::lock_guard lock(t.mu);
    // The block releases mu before the scripted answer below is looked up.
    if (t.active) return static_cast<int32_t>(t.lights.size());
  }
  return Answer<int32_t>("lm_light_count");
}

char* lm_light_get_string(int32_t handle, int32_t key) {
  Record("lm_light_get_string", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<char*>("lm_light_get_string");
  auto* e = lumora::stub::EntryOf(t, handle);
  // With the table on, an unknown handle gives empty text, which the caller still has to free.
  if (e == nullptr) return lumora::stub::Dup("");
  // find is used instead of operator[] so that reading a missing key does not insert it. The other
  // getters do the same.
  const auto it = e->strings.find(key);
  return lumora::stub::Dup(it == e->strings.end() ? "" : it->second);
}

int32_t lm_light_get_int(int32_t handle, int32_t key) {
  Record("lm_light_get_int", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<int32_t>("lm_light_get_int");
  auto* e = lumora::stub::EntryOf(t, handle);
  if (e == nullptr) return 0;
  const auto it = e->ints.find(key);
  return it == e->ints.end() ? 0 : it->second;
}

double lm_light_get_double(int32_t handle, int32_t key) {
  Record("lm_light_get_double", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<double>("lm_light_get_double");
  auto* e = lumora::stub::EntryOf(t, handle);
  if (e == nullptr) return 0;
  const auto it = e->doubles.find(key);
  return it == e->doubles.end() ? 0 : it->second;
}

uint32_t lm_light_get_color(int32_t handle, int32_t key) {
  Record("lm_light_get_color", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<uint32_t>("lm_light_get_color");
  auto* e = lumora::stub::EntryOf(t, handle);
  if (e == nullptr) return 0;
  const auto it = e->colours.find(key);
  return it == e->colours.end() ? 0 : it->second;
}

void lm_light_set_int(int32_t handle, int32_t key, int32_t value) {
  Record("lm_light_set_int", lumora::stub::Args(handle, key, std::to_string(value)));
  auto& t = T();
  std::lock_guard lock(t.mu);
  // The call is recorded even when the handle is unknown, but then nothing is stored. Storing does
  // not fire the change callback; a test does that with lumora_stub_fire.
  if (auto* e = lumora::stub::EntryOf(t, handle)) e->ints[key] = value;
}

void lm_light_set_double(int32_t handle, int32_t key, double value) {
  char text[64];
  // The record keeps six significant digits while the table keeps the full value: 0.123456789 is
  // recorded as 0.123457.
  std::snprintf(text, sizeof text, "%g", value);
  Record("lm_light_set_double", lumora::stub::Args(handle, key, text));
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (auto* e = lumora::stub::EntryOf(t, handle)) e->doubles[key] = value;
}

void lm_light_rename(int32_t handle, const char* name) {
  // This only records the call. The text under key 1 stays as it was until a test changes it with
  // lumora_stub_light_set.
  Record("lm_light_rename", lumora::stub::Args(handle, 1, name ? name : ""));
}

int32_t lm_light_tone_count(int32_t handle) {
  Record("lm_light_tone_count", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  // e is null for two reasons, told apart on the next line: with the table off the script answers,
  // and with it on the handle is unknown and the count is 0.
  auto* e = t.active ? lumora::stub::EntryOf(t, handle) : nullptr;
  if (e == nullptr) return t.active ? 0 : Answer<int32_t>("lm_light_tone_count");
  return static_cast<int32_t>(e->tones.size());
}

// Generates one tone getter. The function's own name serves as both the record key and the script
// key, so the two cannot differ. The alias R is needed because char*{} is not a valid expression.
// A bad tone index gives null or zero, and conv turns the field into the return value.
#define LM_STUB_TONE_FIELD(ret, name, field, conv)                               \
  ret name(int32_t handle, int32_t index) {                                      \
    using R = ret;                                                               \
    Record(#name, {});                                                           \
    auto& t = T();                                                               \
    std::lock_guard lock(t.mu);                                                  \
    auto* e = t.active ? lumora::stub::EntryOf(t, handle) : nullptr;             \
    if (e == nullptr) return t.active ? R{} : Answer<R>(#name);                  \
    if (index < 0 || index >= static_cast<int32_t>(e->tones.size())) return R{}; \
    return conv(e->tones[static_cast<size_t>(index)].field);                     \
  }
// The number fields need no conversion, but the macro applies conv to every field, so they pass
// through this.
#define LM_STUB_SAME(x) x
LM_STUB_TONE_FIELD(char*, lm_light_tone_id, id, lumora::stub::Dup)
LM_STUB_TONE_FIELD(char*, lm_light_tone_label, label, lumora::stub::Dup)
LM_STUB_TONE_FIELD(int32_t, lm_light_tone_control, control, LM_STUB_SAME)
LM_STUB_TONE_FIELD(int32_t, lm_light_tone_accurate, accurate, LM_STUB_SAME)
#undef LM_STUB_TONE_FIELD
#undef LM_STUB_SAME

void lm_set_change_callback(lm_change_callback callback) {
  Record("lm_set_change_callback", {});
  // Stored without mu. A null callback is accepted, and lumora_stub_fire then skips the call.
  T().change = callback;
}

void lm_set_lights_changed_callback(lm_notify_callback callback) {
  Record("lm_set_lights_changed_callback", {});
  T().lightsChanged = callback;
}

void lm_set_groups_changed_callback(lm_groups_changed_callback callback) {
  Record("lm_set_groups_changed_callback", {});
  T().groupsChanged = callback;
}

int32_t lm_group_count(void) {
  Record("lm_group_count", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  return t.active ? static_cast<int32_t>(t.groups.size()) : Answer<int32_t>("lm_group_count");
}

char* lm_group_id(int32_t index) {
  Record("lm_group_id", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  // There is no scripted answer here: while no group has been added every index is out of range
  // and gives null.
  if (index < 0 || index >= static_cast<int32_t>(t.groups.size())) return nullptr;
  return lumora::stub::Dup(t.groups[static_cast<size_t>(index)].strings[0]);
}

int32_t lm_group_handle(const char* groupId) {
  Record("lm_group_handle", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  // The handle comes from the position, so the first group with a matching id wins when ids
  // repeat. A null id matches none.
  for (size_t i = 0; i < t.groups.size(); ++i) {
    if (groupId != nullptr && t.groups[i].strings[0] == groupId) {
      return static_cast<int32_t>(i) | lumora::stub::kGroupBit;
    }
  }
  // EntryOf resolves -1 to no entry, so passing this result on to the getters is harmless.
  return -1;
}

char* lm_group_name(const char* groupId) {
  Record("lm_group_name", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  for (auto& g : t.groups) {
    if (groupId != nullptr && g.strings[0] == groupId) return lumora::stub::Dup(g.strings[1]);
  }
  // An unknown or null id gives empty text, unlike lm_group_id, which gives null for a bad index.
  return lumora::stub::Dup("");
}

int32_t lm_nav_layout(const char* orderKey, const char* collapsed) {
  auto& t = T();
  // A unique_lock, because the scripted path has to release mu early and a lock_guard cannot do
  // that.
  std::unique_lock lock(t.mu);
  if (!t.active) {
    lock.unlock();
    Record("lm_nav_layout", {});
    return Answer<int32_t>("lm_nav_layout");
  }
  // With the table on, the call carries its arguments.
  Record("lm_nav_layout",
         std::string(orderKey ? orderKey : "") + "|" + (collapsed ? collapsed : ""));
  // Freezes the rows so that the returned count and the row getters agree. The order key and the
  // collapsed text are only recorded; they change neither the order nor the number of rows.
  t.laidOut = t.nav;
  return static_cast<int32_t>(t.laidOut.size());
}

char* lm_nav_row_id(int32_t index) {
  Record("lm_nav_row_id", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<char*>("lm_nav_row_id");
  if (index < 0 || index >= static_cast<int32_t>(t.laidOut.size())) return nullptr;
  return lumora::stub::Dup(t.laidOut[static_cast<size_t>(index)].first);
}

int32_t lm_nav_row_kind(int32_t index) {
  Record("lm_nav_row_kind", {});
  auto& t = T();
  std::lock_guard lock(t.mu);
  if (!t.active) return Answer<int32_t>("lm_nav_row_kind");
  // A real row may also have kind 0, so callers should stay below the count that lm_nav_layout
  // returned.
  if (index < 0 || index >= static_cast<int32_t>(t.laidOut.size())) return 0;
  return t.laidOut[static_cast<size_t>(index)].second;
}

// Control functions.
__attribute__((visibility("default"))) void lumora_stub_lights_clear(void);
__attribute__((visibility("default"))) int32_t lumora_stub_light_add(const char* id);
__attribute__((visibility("default"))) int32_t lumora_stub_group_add(const char* id,
                                                                     const char* name);
__attribute__((visibility("default"))) void lumora_stub_light_set(int32_t handle, int32_t kind,
                                                                  int32_t key, const char* value);
__attribute__((visibility("default"))) void lumora_stub_light_tone(int32_t handle, const char* id,
                                                                   const char* label,
                                                                   int32_t control);
__attribute__((visibility("default"))) void lumora_stub_nav_row(const char* id, int32_t kind);
__attribute__((visibility("default"))) void lumora_stub_fire(int32_t which, int32_t handle,
                                                             int32_t key, int32_t times);
__attribute__((visibility("default"))) int64_t lumora_stub_fire_time(int32_t nth);

void lumora_stub_lights_clear(void) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  // Clearing leaves the table on and empty; it does not bring the scripted answers back. The
  // registered callbacks stay in place.
  t.active = true;
  t.lights.clear();
  t.groups.clear();
  t.nav.clear();
}

int32_t lumora_stub_light_add(const char* id) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  t.active = true;
  lumora::stub::Entry e;
  // The id also fills key 1, the slot that holds the name in a group, so a new light has text
  // there from the start. id must not be null.
  e.strings[0] = id;
  e.strings[1] = id;
  e.ints[4] = 2;
  t.lights.push_back(e);
  // The handle is the position. Single lights are never removed, so it stays valid until
  // lumora_stub_lights_clear, after which numbering starts at 0 again.
  return static_cast<int32_t>(t.lights.size()) - 1;
}

int32_t lumora_stub_group_add(const char* id, const char* name) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  t.active = true;
  lumora::stub::Entry e;
  e.strings[0] = id;
  e.strings[1] = name;
  t.groups.push_back(e);
  // The first group gets 0 with bit 30 set, which is 1073741824.
  return (static_cast<int32_t>(t.groups.size()) - 1) | lumora::stub::kGroupBit;
}

// kind: 0 text, 1 int, 2 double, 3 colour.
void lumora_stub_light_set(int32_t handle, int32_t kind, int32_t key, const char* value) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  auto* e = lumora::stub::EntryOf(t, handle);
  // An unknown handle or a null value changes nothing.
  if (e == nullptr || value == nullptr) return;
  switch (kind) {
    case 0:
      e->strings[key] = value;
      break;
    case 1:
      // Base 0 reads the prefix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
      e->ints[key] = static_cast<int32_t>(std::strtol(value, nullptr, 0));
      break;
    case 2:
      e->doubles[key] = std::strtod(value, nullptr);
      break;
    // Every kind other than 0, 1 and 2 ends up here, not just 3.
    default:
      // Unsigned parsing is needed because a colour such as 0xFFFF0000 is larger than an int32 can
      // hold.
      e->colours[key] = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
      break;
  }
}

void lumora_stub_light_tone(int32_t handle, const char* id, const char* label, int32_t control) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  // Tones keep the order they were added in, which sets their index. id and label must not be
  // null.
  if (auto* e = lumora::stub::EntryOf(t, handle)) e->tones.push_back({id, label, control, 0});
}

void lumora_stub_nav_row(const char* id, int32_t kind) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  // This does not turn the table on, so the row is used only once a clear or an added light or
  // group has done so and lm_nav_layout has run.
  t.nav.emplace_back(id, kind);
}

// Fires a callback `times` times from one new thread and waits for it. which: 0 change (with
// handle and key; each firing first writes its number into the double of that key), 1 lights
// changed, 2 groups changed.
void lumora_stub_fire(int32_t which, int32_t handle, int32_t key, int32_t times) {
  auto& t = T();
  {
    std::lock_guard lock(t.mu);
    // Starting afresh makes the index of lumora_stub_fire_time count from the first firing of this
    // call.
    t.fireTimes.clear();
  }
  // Capturing by reference is fine because the join below ends the thread before these arguments
  // go out of scope.
  std::thread engine([&] {
    for (int32_t i = 0; i < times; ++i) {
      const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
      {
        // mu is released before the callback runs, so the callback can read the light through the
        // getters without a deadlock.
        std::lock_guard lock(t.mu);
        t.fireTimes.push_back(now);
        // A single firing leaves the double alone, so a value that lumora_stub_light_set has just
        // written survives, as lm_lighting_command relies on. Three firings write 1, 2 and 3.
        if (which == 0 && times > 1) {
          if (auto* e = lumora::stub::EntryOf(t, handle)) e->doubles[key] = i + 1;
        }
      }
      Record("lumora_stub_fire", {});
      if (which == 0) {
        // The pointer is loaded once, so the null check and the call use the same callback even if
        // another is registered in between.
        if (auto cb = t.change.load()) cb(handle, key);
      } else if (which == 1) {
        if (auto cb = t.lightsChanged.load()) cb();
      } else if (auto cb = t.groupsChanged.load()) {
        cb();
      }
    }
  });
  // The caller blocks until the last callback returns, so a callback that waits for the calling
  // thread would hang here.
  engine.join();
}

int64_t lumora_stub_fire_time(int32_t nth) {
  auto& t = T();
  std::lock_guard lock(t.mu);
  // -1 means there was no such firing.
  return nth >= 0 && nth < static_cast<int32_t>(t.fireTimes.size())
             ? t.fireTimes[static_cast<size_t>(nth)]
             : -1;
}

}  // extern "C"
