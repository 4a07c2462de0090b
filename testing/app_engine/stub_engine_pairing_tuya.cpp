// The stub's Smart Life (Tuya) family: the pairing state, message, paired name, candidates and
// the cloud lookup's state, problem, message and lights are scripted with lumora_stub_tuya_*.
// A search, a cloud find and the cancels change the state and notify inside the call; the fire
// control notifies from a thread of its own. Entries are read from the text itself: every line
// "@devId|name|address|paired" is one entry, anything else is not.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

// Keeps one mutex-guarded state that test controls fill and the lm_tuya functions read back, so a
// caller sees whatever pairing or cloud situation was set up. Controls replace whole texts or
// lists without notifying, so a test that wants the callback to run follows them with the fire
// control. Getters record the call, take the lock and return a fresh copy or a number. Search,
// cloud find and the cancels go through one helper that changes the state under the lock and
// notifies after releasing it. The begin functions only record their arguments and leave the state
// as it was.
struct Candidate {
  std::string devId, address;
  int32_t paired = 0, unsupported = 0;
};

// Shared by the rows parsed from a caller's text and by the scripted cloud lights, which is why
// both lists can use the same text getter. A row shorter than four fields leaves the rest empty
// and paired at 0.
struct Entry {
  std::string devId, name, address;
  int32_t paired = 0;
};

// Everything below mu is read and written with mu held. The callback is copied out under the lock
// and called without it.
struct TuyaState {
  std::mutex mu;
  // Null means nobody is notified. The reset control leaves it in place, so a registration
  // outlives a reset.
  lm_tuya_pair_callback callback = nullptr;
  // Becomes 1 on search and 0 on cancel; lumora_stub_tuya_set can store any other number, which is
  // answered unchanged.
  int32_t state = 0;
  std::string message, pairedName;
  std::vector<Candidate> candidates;
  // Filled only by lm_tuya_pair_entries_read, and replaced as a whole each time; the entry getters
  // index into the latest result.
  std::vector<Entry> entries;
  int32_t cloudState = 0, cloudProblem = 0;
  std::string cloudMessage;
  std::vector<Entry> cloudLights;
};

// A function-local static is built on first use, and C++ makes that step thread-safe, so the first
// caller may be on any thread.
TuyaState& State() {
  static TuyaState state;
  return state;
}

// Keeps empty pieces, so field positions stay fixed: "a||c" gives "a", "" and "c", and "a|" gives
// "a" and "". Empty text is the exception and gives no pieces at all rather than one empty piece.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(by, start);
    // For the last piece end is npos, so the count is larger than what remains and substr clamps
    // it to the end of the text.
    out.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Lets short rows parse without a length check at each use: a missing field reads as empty, and a
// missing flag therefore compares unequal to "1" and becomes 0.
std::string Field(const std::vector<std::string>& fields, size_t i) {
  return i < fields.size() ? fields[i] : std::string();
}

// "devId|name|address|paired" rows, one per line.
std::vector<Entry> ParseEntries(const std::string& text) {
  // With "@d1|Lamp|host|1", then "note", then "@d2|Strip", the result is two entries: d1 with
  // paired 1, and d2 with an empty address and paired 0. The middle line lacks the '@' and is
  // dropped, so indices count entries, not lines.
  std::vector<Entry> out;
  for (std::string line : Split(text, '\n')) {
    // Text with Windows line ends leaves '\r' on the last field; without this step "1\r" would not
    // equal "1" and a paired entry would read as unpaired. The loop takes each line by value
    // because it is edited here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '@') continue;
    const auto f = Split(line.substr(1), '|');
    // Only the exact text "1" sets the flag; "true" or "2" give 0.
    out.push_back({Field(f, 0), Field(f, 1), Field(f, 2), Field(f, 3) == "1" ? 1 : 0});
  }
  return out;
}

// The copy comes from strdup, so it belongs to the caller, who releases it with free, and it stays
// valid after the lock is gone and the state changes.
char* Dup(const std::string& text) { return ::strdup(text.c_str()); }
// Recorded arguments keep null and empty apart: null becomes "<null>", an empty string stays
// empty.
std::string Text(const char* text) { return text != nullptr ? text : "<null>"; }

// Returns a pointer into the list itself, so the caller must hold the lock for as long as it uses
// the result. Null stands for a negative index or one at or past the end.
template <class Item>
const Item* At(const std::vector<Item>& list, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index)];
}

// Applies `change` under the lock, then notifies on the calling thread.
template <class Change>
void ChangeAndNotify(Change change) {
  lm_tuya_pair_callback cb = nullptr;
  {
    // The inner scope ends the lock before the callback runs. std::mutex is not recursive, so a
    // callback that calls a getter such as lm_tuya_pair_state would otherwise lock it twice on the
    // same thread.
    std::lock_guard lock(State().mu);
    change(State());
    cb = State().callback;
  }
  if (cb != nullptr) cb();
}

}  // namespace

extern "C" {

void lm_tuya_pair_set_callback(lm_tuya_pair_callback callback) {
  lumora::stub::Record("lm_tuya_pair_set_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().callback = callback;
}

void lm_tuya_pair_search(void) {
  lumora::stub::Record("lm_tuya_pair_search", {});
  ChangeAndNotify([](TuyaState& s) { s.state = 1; });
}

// Leaves state, message and paired name alone and notifies nobody; a test scripts the outcome with
// lumora_stub_tuya_set and then fires.
void lm_tuya_pair_begin(const char* dev_id, const char* local_key, const char* address,
                        const char* name) {
  lumora::stub::Record("lm_tuya_pair_begin", Text(dev_id) + "|" + Text(local_key) + "|" +
                                                 Text(address) + "|" + Text(name));
}

void lm_tuya_pair_cancel(void) {
  lumora::stub::Record("lm_tuya_pair_cancel", {});
  ChangeAndNotify([](TuyaState& s) { s.state = 0; });
}

int32_t lm_tuya_pair_state(void) {
  lumora::stub::Record("lm_tuya_pair_state", {});
  std::lock_guard lock(State().mu);
  return State().state;
}

char* lm_tuya_pair_message(void) {
  lumora::stub::Record("lm_tuya_pair_message", {});
  std::lock_guard lock(State().mu);
  return Dup(State().message);
}

char* lm_tuya_pair_paired_name(void) {
  lumora::stub::Record("lm_tuya_pair_paired_name", {});
  std::lock_guard lock(State().mu);
  return Dup(State().pairedName);
}

int32_t lm_tuya_pair_candidate_count(void) {
  lumora::stub::Record("lm_tuya_pair_candidate_count", {});
  std::lock_guard lock(State().mu);
  return static_cast<int32_t>(State().candidates.size());
}

// An index outside the scripted rows answers null, while the number getters for the same index
// answer 0.
char* lm_tuya_pair_candidate_dev_id(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_candidate_dev_id", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* c = At(State().candidates, index);
  return c != nullptr ? Dup(c->devId) : nullptr;
}

char* lm_tuya_pair_candidate_address(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_candidate_address", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* c = At(State().candidates, index);
  return c != nullptr ? Dup(c->address) : nullptr;
}

int32_t lm_tuya_pair_candidate_paired(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_candidate_paired", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* c = At(State().candidates, index);
  return c != nullptr ? c->paired : 0;
}

int32_t lm_tuya_pair_candidate_unsupported(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_candidate_unsupported", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* c = At(State().candidates, index);
  return c != nullptr ? c->unsupported : 0;
}

// The return value is the number of entries kept, which bounds the index for the entry getters.
// Null is handled as empty text, so it discards the earlier entries and returns 0.
int32_t lm_tuya_pair_entries_read(const char* devices_text) {
  const std::string text = devices_text != nullptr ? devices_text : "";
  // Only the length in bytes is recorded, so a test compares a size, not the text.
  lumora::stub::Record("lm_tuya_pair_entries_read", std::to_string(text.size()));
  std::lock_guard lock(State().mu);
  State().entries = ParseEntries(text);
  return static_cast<int32_t>(State().entries.size());
}

namespace {
// The member pointer picks which text of the entry is copied, so one bounds check serves name,
// devId and address. The caller must already hold the lock.
char* EntryText(const std::vector<Entry>& list, int32_t index, std::string Entry::*field) {
  const auto* e = At(list, index);
  return e != nullptr ? Dup(e->*field) : nullptr;
}
}  // namespace

char* lm_tuya_pair_entry_name(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_entry_name", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().entries, index, &Entry::name);
}

char* lm_tuya_pair_entry_dev_id(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_entry_dev_id", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().entries, index, &Entry::devId);
}

char* lm_tuya_pair_entry_address(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_entry_address", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().entries, index, &Entry::address);
}

int32_t lm_tuya_pair_entry_paired(int32_t index) {
  lumora::stub::Record("lm_tuya_pair_entry_paired", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* e = At(State().entries, index);
  return e != nullptr ? e->paired : 0;
}

// The text is neither parsed nor matched against the stored entries; its size, the index and the
// name are all that is kept, as in "42|0|Lamp" for a 42-byte text.
void lm_tuya_pair_begin_entry(const char* devices_text, int32_t index, const char* name) {
  const std::string text = devices_text != nullptr ? devices_text : "";
  lumora::stub::Record("lm_tuya_pair_begin_entry",
                       std::to_string(text.size()) + "|" + std::to_string(index) + "|" + Text(name));
}

// Changes cloudState alone; the problem, message and lights keep what the last
// lumora_stub_tuya_cloud call stored.
void lm_tuya_cloud_find(const char* access_id, const char* access_secret) {
  lumora::stub::Record("lm_tuya_cloud_find", Text(access_id) + "|" + Text(access_secret));
  ChangeAndNotify([](TuyaState& s) { s.cloudState = 1; });
}

void lm_tuya_cloud_cancel(void) {
  lumora::stub::Record("lm_tuya_cloud_cancel", {});
  ChangeAndNotify([](TuyaState& s) { s.cloudState = 0; });
}

int32_t lm_tuya_cloud_state(void) {
  lumora::stub::Record("lm_tuya_cloud_state", {});
  std::lock_guard lock(State().mu);
  return State().cloudState;
}

int32_t lm_tuya_cloud_problem(void) {
  lumora::stub::Record("lm_tuya_cloud_problem", {});
  std::lock_guard lock(State().mu);
  return State().cloudProblem;
}

char* lm_tuya_cloud_message(void) {
  lumora::stub::Record("lm_tuya_cloud_message", {});
  std::lock_guard lock(State().mu);
  return Dup(State().cloudMessage);
}

int32_t lm_tuya_cloud_light_count(void) {
  lumora::stub::Record("lm_tuya_cloud_light_count", {});
  std::lock_guard lock(State().mu);
  return static_cast<int32_t>(State().cloudLights.size());
}

char* lm_tuya_cloud_light_name(int32_t index) {
  lumora::stub::Record("lm_tuya_cloud_light_name", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().cloudLights, index, &Entry::name);
}

char* lm_tuya_cloud_light_dev_id(int32_t index) {
  lumora::stub::Record("lm_tuya_cloud_light_dev_id", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().cloudLights, index, &Entry::devId);
}

char* lm_tuya_cloud_light_address(int32_t index) {
  lumora::stub::Record("lm_tuya_cloud_light_address", std::to_string(index));
  std::lock_guard lock(State().mu);
  return EntryText(State().cloudLights, index, &Entry::address);
}

int32_t lm_tuya_cloud_light_paired(int32_t index) {
  lumora::stub::Record("lm_tuya_cloud_light_paired", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto* e = At(State().cloudLights, index);
  return e != nullptr ? e->paired : 0;
}

// The index is recorded without being checked against the cloud lights.
void lm_tuya_pair_begin_cloud(int32_t index, const char* name) {
  lumora::stub::Record("lm_tuya_pair_begin_cloud", std::to_string(index) + "|" + Text(name));
}

// Clears the scripted data in place under one lock, so no getter sees it half reset. No
// notification is sent.
__attribute__((visibility("default"))) void lumora_stub_tuya_reset(void) {
  std::lock_guard lock(State().mu);
  auto& s = State();
  s.state = 0;
  s.message.clear();
  s.pairedName.clear();
  s.candidates.clear();
  s.entries.clear();
  s.cloudState = 0;
  s.cloudProblem = 0;
  s.cloudMessage.clear();
  s.cloudLights.clear();
}

__attribute__((visibility("default"))) void lumora_stub_tuya_set(int32_t state,
                                                                 const char* message,
                                                                 const char* paired_name) {
  std::lock_guard lock(State().mu);
  State().state = state;
  // A null text is stored as empty because assigning a null pointer to std::string is undefined.
  State().message = message != nullptr ? message : "";
  State().pairedName = paired_name != nullptr ? paired_name : "";
}

// Field order here is devId|address|paired|unsupported, without a name and without the '@' that
// entries need. No row is skipped: a blank line, including one after a final newline, still
// becomes a candidate with empty texts and zeros, so it counts toward the index.
__attribute__((visibility("default"))) void lumora_stub_tuya_candidates(const char* rows) {
  std::vector<Candidate> list;
  for (const std::string& row : Split(rows != nullptr ? rows : "", '\n')) {
    const auto f = Split(row, '|');
    list.push_back({Field(f, 0), Field(f, 1), Field(f, 2) == "1" ? 1 : 0,
                    Field(f, 3) == "1" ? 1 : 0});
  }
  // Parsing is done by now, so the lock covers just the swap of the finished list and readers see
  // either the old rows or the new ones.
  std::lock_guard lock(State().mu);
  State().candidates = std::move(list);
}

__attribute__((visibility("default"))) void lumora_stub_tuya_cloud(int32_t state,
                                                                   int32_t problem,
                                                                   const char* message,
                                                                   const char* lights) {
  auto list = ParseEntries(lights != nullptr ? lights : "");
  std::lock_guard lock(State().mu);
  State().cloudState = state;
  State().cloudProblem = problem;
  State().cloudMessage = message != nullptr ? message : "";
  State().cloudLights = std::move(list);
}

// Returns only after the last callback has finished, because the thread is joined. The lock is
// released before the thread starts, so the callback can use the getters. The pointer is copied
// once: registering another callback midway does not alter the remaining calls. A count of zero or
// less makes no calls.
__attribute__((visibility("default"))) void lumora_stub_tuya_fire(int32_t times) {
  lm_tuya_pair_callback cb = nullptr;
  {
    std::lock_guard lock(State().mu);
    cb = State().callback;
  }
  if (cb == nullptr) return;
  std::thread([cb, times] {
    for (int32_t i = 0; i < times; ++i) cb();
  }).join();
}

}  // extern "C"

extern "C" {

// Each guide word has its own answer ("lm_link_tuya_guide:platform"), else the name's own.
char* lm_link_tuya_guide(const char* key) {
  // A null key is looked up like an empty word, under the name that ends with the colon.
  const std::string word = key != nullptr ? key : "";
  lumora::stub::Record("lm_link_tuya_guide", word);
  const std::string own = "lm_link_tuya_guide:" + word;
  if (lumora::stub::ScriptedAnswer(own.c_str())) return lumora::stub::Answer<char*>(own.c_str());
  return lumora::stub::Answer<char*>("lm_link_tuya_guide");
}

}  // extern "C"
