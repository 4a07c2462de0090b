// The stub's scene drafts. A test scripts what the next begin makes (name, rows, addable lights,
// absent count, or a refusal), may hold begins until it lets them go, and may cap a double key
// so a write comes back limited. Every draft function records its call with its arguments.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

// Stands in for the engine's scene drafts, so a test can drive an editing session without real
// lights. Scripting fills one template; each begin copies it into a map under a new id, and the
// getters and setters then work on that copy until a save or a cancel erases it. All of it sits in
// one state object behind one mutex, as tests and the code they exercise may call from different
// threads. While the drafts are switched off, a call is recorded and gets its scripted answer
// instead. Calls are recorded before the mutex is taken, so even a begin that is held shows up in
// the record.
struct DraftRow {
  std::string light;
  std::map<int32_t, int32_t> ints;
  std::map<int32_t, double> doubles;
  std::string tone;
  uint32_t colour = 0;
};

// Used both as the template for later begins and as a live draft. A light moves between rows and
// addable as it is added or removed; absent keeps its scripted number throughout.
struct Draft {
  std::string name;
  std::vector<DraftRow> rows;
  std::vector<std::string> addable;
  int32_t absent = 0;
};

struct DraftsState {
  std::mutex mu;
  // Off until a test clears or scripts the drafts: the draft functions answer as scripted.
  bool on = false;
  // Signalled whenever hold may have dropped; waiting begins check hold again under mu.
  std::condition_variable released;
  bool hold = false;
  bool refuse = false;
  // Copied by every begin that is not refused, so edits to a live draft never reach it and several
  // begins can start from the same script.
  Draft next;
  std::map<std::string, Draft> drafts;
  // Highest value a write may store, by double key; it applies to the rows of every draft.
  std::map<int32_t, double> limits;
  // Numbers the draft ids, from "draft1". Clearing sets it back to 0, so ids repeat after a clear.
  uint32_t begun = 0;
  uint32_t saved = 0;
};

// Built on first use, which C++ makes safe when several threads arrive at once.
DraftsState& State() {
  static DraftsState state;
  return state;
}

std::string Str(const char* text) { return text != nullptr ? text : ""; }
// Gives the caller a malloc'd copy of its own, which stays valid after the lock is dropped and the
// draft is erased.
char* Dup(const std::string& text) { return ::strdup(text.c_str()); }

// Cuts at commas and drops empty pieces, so "a,,b" gives a and b, and an empty text gives an empty
// list. Blanks around an id are kept.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    // Steps over the comma. After the last piece this lands past the end of the text, which stops
    // the loop.
    start = end + 1;
  }
  return out;
}

// The starting values of a row, whether scripted or added later. A light that is removed and added
// again therefore loses its edits.
DraftRow NewRow(const std::string& light) {
  DraftRow row;
  row.light = light;
  row.ints[20] = 1;
  row.doubles[22] = 50;
  row.doubles[26] = 4000;
  row.tone = "cct";
  return row;
}

// The draft and row named, or null; call with the lock held.
Draft* FindDraft(DraftsState& s, const char* draft) {
  const auto it = s.drafts.find(Str(draft));
  return it != s.drafts.end() ? &it->second : nullptr;
}

// The pointer goes stale once rows are added or removed or the draft is erased, so use it only
// under the same lock. If a light was scripted twice, the first row is the one found.
DraftRow* FindRow(DraftsState& s, const char* draft, const char* light) {
  Draft* d = FindDraft(s, draft);
  if (d == nullptr) return nullptr;
  for (auto& row : d->rows) {
    if (row.light == Str(light)) return &row;
  }
  return nullptr;
}

std::string Args(const char* draft, const char* light, int32_t key) {
  return Str(draft) + " " + Str(light) + " " + std::to_string(key);
}


// Records the call and answers `read` of the named draft (null when there is none), or what was
// scripted while the drafts are off.
template <class R, class Read>
R FromDraft(const char* name, const std::string& args, const char* draft, Read read) {
  lumora::stub::Record(name, args);
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<R>(name);
  return read(s, FindDraft(s, draft));
}

// The same for one row of a draft.
template <class R, class Read>
R FromRow(const char* name, const std::string& args, const char* draft, const char* light,
          Read read) {
  lumora::stub::Record(name, args);
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<R>(name);
  return read(s, FindRow(s, draft, light));
}

// The id at `index` of a draft's list, null outside it.
template <class List, class Id>
char* IdAt(const List& list, int32_t index, Id id) {
  // Negative values are turned away before the cast to size_t, which would make them huge.
  if (index < 0 || index >= static_cast<int32_t>(list.size())) return nullptr;
  return Dup(id(list[static_cast<size_t>(index)]));
}

}  // namespace

using lumora::stub::Record;

extern "C" {

// Tests find these by name with dlsym, so they need C linkage and default visibility; the
// definitions below take both from these declarations.
__attribute__((visibility("default"))) void lumora_stub_drafts_clear(void);
__attribute__((visibility("default"))) void lumora_stub_draft_script(const char* name,
                                                                     const char* rows,
                                                                     const char* addable,
                                                                     int32_t absent);
__attribute__((visibility("default"))) void lumora_stub_draft_hold(int32_t on);
__attribute__((visibility("default"))) void lumora_stub_draft_limit(int32_t key, double max);

// Call this before holding or limiting, since it undoes both. A begin still waiting is let go and
// copies whatever the template holds when it wakes, which is an empty draft unless a new script
// came first.
void lumora_stub_drafts_clear(void) {
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    s.on = true;
    s.hold = false;
    s.refuse = false;
    s.next = {};
    s.drafts.clear();
    s.limits.clear();
    s.begun = 0;
    s.saved = 0;
  }
  s.released.notify_all();
}

// Replaces only the template and the refusal. Live drafts, limits, the hold and the id counter
// stay as they are.
void lumora_stub_draft_script(const char* name, const char* rows, const char* addable,
                              int32_t absent) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.on = true;
  s.refuse = name == nullptr;
  s.next = {};
  s.next.name = Str(name);
  for (const auto& light : Split(Str(rows))) s.next.rows.push_back(NewRow(light));
  s.next.addable = Split(Str(addable));
  s.next.absent = absent;
}

// Does not switch the drafts on: until a clear or a script has done so, begin answers before it
// looks at the hold.
void lumora_stub_draft_hold(int32_t on) {
  auto& s = State();
  {
    std::lock_guard lock(s.mu);
    s.hold = on != 0;
  }
  s.released.notify_all();
}

// Affects later writes only; a value already in a row stays, even above the new maximum.
void lumora_stub_draft_limit(int32_t key, double max) {
  auto& s = State();
  std::lock_guard lock(s.mu);
  s.limits[key] = max;
}

char* lm_scene_draft_begin(const char* scene_id) {
  Record("lm_scene_draft_begin", Str(scene_id));
  auto& s = State();
  // A unique_lock, because the wait has to release the mutex; otherwise the call that ends the
  // hold could never get in.
  std::unique_lock lock(s.mu);
  if (!s.on) return lumora::stub::Answer<char*>("lm_scene_draft_begin");
  // A held begin waits for the test, but never longer than a test runs.
  s.released.wait_for(lock, std::chrono::seconds(20), [&s] { return !s.hold; });
  // Refusal and template are read after the wait, so a script set during the hold decides what
  // this begin makes.
  if (s.refuse) return Dup("");
  const std::string id = "draft" + std::to_string(++s.begun);
  s.drafts[id] = s.next;
  return Dup(id);
}

void lm_scene_draft_cancel(const char* draft_id) {
  Record("lm_scene_draft_cancel", Str(draft_id));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<void>("lm_scene_draft_cancel");
  s.drafts.erase(Str(draft_id));
}

// A draft without rows or without a name answers "" and stays open, so it can be completed and
// saved again. A successful save ends the draft, and its id is unknown from then on.
char* lm_scene_draft_save(const char* draft_id) {
  Record("lm_scene_draft_save", Str(draft_id));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<char*>("lm_scene_draft_save");
  const Draft* d = FindDraft(s, draft_id);
  if (d == nullptr || d->rows.empty() || d->name.empty()) return Dup("");
  // Frees the draft that d points to, so d must not be used after this.
  s.drafts.erase(Str(draft_id));
  return Dup("scene-saved-" + std::to_string(++s.saved));
}

char* lm_scene_draft_name(const char* draft_id) {
  return FromDraft<char*>("lm_scene_draft_name", Str(draft_id), draft_id,
                          [](DraftsState&, const Draft* d) { return d ? Dup(d->name) : nullptr; });
}

void lm_scene_draft_set_name(const char* draft_id, const char* name) {
  Record("lm_scene_draft_set_name", Str(draft_id) + " " + Str(name));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<void>("lm_scene_draft_set_name");
  Draft* d = FindDraft(s, draft_id);
  if (d == nullptr) return;
  // The engine keeps names without their outer spaces.
  std::string text = Str(name);
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(' ');
  // With two leading blanks and one trailing, "  Evening glow " has first 2 and last 13, so 12
  // characters are kept. A name of blanks alone becomes "", which also blocks saving. Tabs are not
  // trimmed.
  d->name = first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

int32_t lm_scene_draft_can_save(const char* draft_id) {
  return FromDraft<int32_t>("lm_scene_draft_can_save", Str(draft_id), draft_id,
                            [](DraftsState&, const Draft* d) {
                              // The same condition that save checks; keep the two in step.
                              return d && !d->rows.empty() && !d->name.empty() ? 1 : 0;
                            });
}

int32_t lm_scene_draft_absent_count(const char* draft_id) {
  return FromDraft<int32_t>("lm_scene_draft_absent_count", Str(draft_id), draft_id,
                            [](DraftsState&, const Draft* d) { return d ? d->absent : 0; });
}

int32_t lm_scene_draft_row_count(const char* draft_id) {
  return FromDraft<int32_t>("lm_scene_draft_row_count", Str(draft_id), draft_id,
                            [](DraftsState&, const Draft* d) {
                              return d ? static_cast<int32_t>(d->rows.size()) : 0;
                            });
}

char* lm_scene_draft_row_light_id(const char* draft_id, int32_t index) {
  return FromDraft<char*>(
      "lm_scene_draft_row_light_id", Str(draft_id) + " " + std::to_string(index), draft_id,
      [index](DraftsState&, const Draft* d) {
        return d ? IdAt(d->rows, index, [](const DraftRow& r) { return r.light; }) : nullptr;
      });
}

int32_t lm_scene_draft_addable_count(const char* draft_id) {
  return FromDraft<int32_t>("lm_scene_draft_addable_count", Str(draft_id), draft_id,
                            [](DraftsState&, const Draft* d) {
                              return d ? static_cast<int32_t>(d->addable.size()) : 0;
                            });
}

char* lm_scene_draft_addable_light_id(const char* draft_id, int32_t index) {
  return FromDraft<char*>(
      "lm_scene_draft_addable_light_id", Str(draft_id) + " " + std::to_string(index), draft_id,
      [index](DraftsState&, const Draft* d) {
        return d ? IdAt(d->addable, index, [](const std::string& id) { return id; }) : nullptr;
      });
}

// Answers 1 only for a light in the addable list, so a light that already moved to the rows is not
// added twice by a repeated call.
int32_t lm_scene_draft_add_light(const char* draft_id, const char* light_id) {
  Record("lm_scene_draft_add_light", Str(draft_id) + " " + Str(light_id));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<int32_t>("lm_scene_draft_add_light");
  Draft* d = FindDraft(s, draft_id);
  if (d == nullptr) return 0;
  for (auto it = d->addable.begin(); it != d->addable.end(); ++it) {
    if (*it != Str(light_id)) continue;
    // This invalidates the iterator, so the function has to return instead of looping on.
    d->addable.erase(it);
    // Added lights go first, as the engine orders a draft's rows by name and these sort first.
    d->rows.insert(d->rows.begin(), NewRow(Str(light_id)));
    return 1;
  }
  return 0;
}

int32_t lm_scene_draft_remove_light(const char* draft_id, const char* light_id) {
  Record("lm_scene_draft_remove_light", Str(draft_id) + " " + Str(light_id));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<int32_t>("lm_scene_draft_remove_light");
  Draft* d = FindDraft(s, draft_id);
  if (d == nullptr) return 0;
  for (auto it = d->rows.begin(); it != d->rows.end(); ++it) {
    if (it->light != Str(light_id)) continue;
    d->rows.erase(it);
    // Goes to the end of the list, so indexes of addable lights seen earlier can change once a
    // light is added and removed again.
    d->addable.push_back(Str(light_id));
    return 1;
  }
  return 0;
}

int32_t lm_scene_draft_get_int(const char* draft_id, const char* light_id, int32_t key) {
  return FromRow<int32_t>("lm_scene_draft_get_int", Args(draft_id, light_id, key), draft_id,
                          light_id, [key](DraftsState&, const DraftRow* row) {
                            if (row == nullptr) return 0;
                            const auto it = row->ints.find(key);
                            // An unset key, an unknown light and an unknown draft all read as 0.
                            // Looking up with find keeps a read from creating the key.
                            return it != row->ints.end() ? it->second : 0;
                          });
}

double lm_scene_draft_get_double(const char* draft_id, const char* light_id, int32_t key) {
  return FromRow<double>("lm_scene_draft_get_double", Args(draft_id, light_id, key), draft_id,
                         light_id, [key](DraftsState&, const DraftRow* row) {
                           if (row == nullptr) return 0.0;
                           const auto it = row->doubles.find(key);
                           return it != row->doubles.end() ? it->second : 0.0;
                         });
}

char* lm_scene_draft_get_string(const char* draft_id, const char* light_id, int32_t key) {
  return FromRow<char*>("lm_scene_draft_get_string", Args(draft_id, light_id, key), draft_id,
                        light_id, [key](DraftsState&, const DraftRow* row) {
                          // Key 29 is the only text a row has; other keys, and an empty tone,
                          // answer null.
                          return row && key == 29 && !row->tone.empty() ? Dup(row->tone)
                                                                        : nullptr;
                        });
}

uint32_t lm_scene_draft_get_color(const char* draft_id, const char* light_id, int32_t key) {
  return FromRow<uint32_t>("lm_scene_draft_get_color", Args(draft_id, light_id, key), draft_id,
                           light_id,
                           [](DraftsState&, const DraftRow* row) { return row ? row->colour : 0u; });
}

void lm_scene_draft_set_int(const char* draft_id, const char* light_id, int32_t key,
                            int32_t value) {
  Record("lm_scene_draft_set_int", Args(draft_id, light_id, key) + " " + std::to_string(value));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<void>("lm_scene_draft_set_int");
  if (DraftRow* row = FindRow(s, draft_id, light_id)) row->ints[key] = value;
}

void lm_scene_draft_set_double(const char* draft_id, const char* light_id, int32_t key,
                               double value) {
  // Records the value as asked for, before any limit, with the six decimals of to_string: 95 is
  // logged as "95.000000".
  Record("lm_scene_draft_set_double", Args(draft_id, light_id, key) + " " + std::to_string(value));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<void>("lm_scene_draft_set_double");
  DraftRow* row = FindRow(s, draft_id, light_id);
  if (row == nullptr) return;
  // With a limit of 80 on a key, writing 95 stores 80 and the next read gives 80, while writing 60
  // stores 60. There is no lower bound.
  if (const auto it = s.limits.find(key); it != s.limits.end() && value > it->second) {
    value = it->second;
  }
  row->doubles[key] = value;
}

void lm_scene_draft_select_tone(const char* draft_id, const char* light_id, const char* tone_id) {
  Record("lm_scene_draft_select_tone", Str(draft_id) + " " + Str(light_id) + " " + Str(tone_id));
  auto& s = State();
  std::lock_guard lock(s.mu);
  if (!s.on) return lumora::stub::Answer<void>("lm_scene_draft_select_tone");
  if (DraftRow* row = FindRow(s, draft_id, light_id)) {
    row->tone = Str(tone_id);
    // Selecting a tone also puts key 20 back to 1, the value a new row has, whatever was set
    // before.
    row->ints[20] = 1;
  }
}

}  // extern "C"
