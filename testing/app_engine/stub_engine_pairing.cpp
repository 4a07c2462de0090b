// The stub's subnet scan, saved connections, and the amaran, vendor-cloud and Godox callbacks:
// busy, error and the saved lists are scripted with the lumora_stub_subnet_* and
// lumora_stub_connections_* controls; a scan records its text, marks the stub busy and notifies
// inside the call; the firing controls notify from a thread of their own.
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

struct Connection {
  std::string id, title, detail;
};

// mu guards every field. Functions that notify copy the callback under mu and call it after
// releasing it, because a callback is likely to call back into getters that take mu.
struct PairingState {
  std::mutex mu;
  void (*subnetCallback)(void) = nullptr;
  lm_connection_callback connectionCallback = nullptr;
  void (*amaranCallback)(void) = nullptr;
  void (*sidusCallback)(void) = nullptr;
  void (*godoxCallback)(void) = nullptr;
  int32_t busy = 0;
  std::string error;
  std::vector<std::string> subnets;
  std::vector<Connection> connections;
  // Until lumora_stub_connections_set, the connection functions give their scripted answers.
  bool connectionsSet = false;
  // What lm_connection_count snapshotted, read by the getters.
  std::vector<Connection> snapshot;
};

PairingState& State() {
  static PairingState state;
  return state;
}

// Scripted answers record their calls as every other scripted function does, without arguments.
std::string ScriptedIndex(int32_t index) {
  // Takes mu itself, and std::mutex is not recursive, so callers must not hold it. The index is
  // recorded only once a test has set connections.
  std::lock_guard lock(State().mu);
  return State().connectionsSet ? std::to_string(index) : std::string();
}

std::vector<std::string> Split(const char* text, char by) {
  std::vector<std::string> out;
  // Null or empty text gives no items rather than one empty item, which lets a test script an
  // empty list.
  if (text == nullptr || *text == '\0') return out;
  std::string s = text;
  size_t start = 0;
  // Empty parts are kept: "a||b" gives "a", "" and "b", and "a|" gives "a" and "".
  for (;;) {
    const size_t end = s.find(by, start);
    // Without a further separator end is npos; the length is then huge and substr cuts it to the
    // rest of the text.
    out.push_back(s.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

char* Dup(const std::string& text) { return ::strdup(text.c_str()); }

void FireFromThread(void (*cb)(void), int32_t times) {
  // Without a registered callback no thread is started.
  if (cb == nullptr) return;
  // The join makes the notification complete before the control returns, while the callback still
  // runs on a thread other than the caller's.
  std::thread([cb, times] {
    for (int32_t i = 0; i < times; ++i) cb();
  }).join();
}

}  // namespace

extern "C" {

void lm_subnet_set_callback(void (*callback)(void)) {
  // Only "null" or "set" is recorded, since a pointer value would differ between runs and a test
  // could not compare it.
  lumora::stub::Record("lm_subnet_set_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().subnetCallback = callback;
}

void lm_subnet_scan(const char* subnet) {
  lumora::stub::Record("lm_subnet_scan", subnet != nullptr ? subnet : "<null>");
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    // Nothing here ends the scan: busy stays 1 until the test calls lumora_stub_subnet_set.
    State().busy = 1;
    State().error.clear();
    cb = State().subnetCallback;
  }
  // Runs on the caller's own thread, before the scan call returns. The lock is already released,
  // so the callback can ask lm_subnet_busy or lm_subnet_error.
  if (cb != nullptr) cb();
}

int32_t lm_subnet_busy(void) {
  lumora::stub::Record("lm_subnet_busy", {});
  std::lock_guard lock(State().mu);
  return State().busy;
}

char* lm_subnet_error(void) {
  lumora::stub::Record("lm_subnet_error", {});
  std::lock_guard lock(State().mu);
  // No error is reported as null, not as empty text.
  return State().error.empty() ? nullptr : Dup(State().error);
}

int32_t lm_subnet_count(void) {
  lumora::stub::Record("lm_subnet_count", {});
  std::lock_guard lock(State().mu);
  return static_cast<int32_t>(State().subnets.size());
}

char* lm_subnet_get(int32_t index) {
  lumora::stub::Record("lm_subnet_get", std::to_string(index));
  std::lock_guard lock(State().mu);
  const auto& list = State().subnets;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return Dup(list[static_cast<size_t>(index)]);
}

void lm_subnet_remove(const char* subnet) {
  lumora::stub::Record("lm_subnet_remove", subnet != nullptr ? subnet : "<null>");
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    auto& list = State().subnets;
    // Removes every equal entry, so duplicates go together. The callback fires below even when
    // nothing matched.
    std::erase(list, std::string(subnet != nullptr ? subnet : ""));
    cb = State().subnetCallback;
  }
  // Unlike a scan, a removal notifies from another thread, though still before this call returns.
  FireFromThread(cb, 1);
}

void lm_connection_set_callback(lm_connection_callback callback) {
  lumora::stub::Record("lm_connection_set_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().connectionCallback = callback;
}

int32_t lm_connection_count(void) {
  lumora::stub::Record("lm_connection_count", {});
  std::lock_guard lock(State().mu);
  if (!State().connectionsSet) return lumora::stub::Answer<int32_t>("lm_connection_count");
  // The getters read this copy, so their indexes keep matching the returned count even if the test
  // sets new connections in between. Until the first count the copy is empty and the getters give
  // null.
  State().snapshot = State().connections;
  return static_cast<int32_t>(State().snapshot.size());
}

namespace {

// The member pointer selects id, title or detail, so the three getters share one set of lock,
// script and range checks.
char* ConnectionField(const char* name, int32_t index, std::string Connection::*field) {
  std::lock_guard lock(State().mu);
  if (!State().connectionsSet) return lumora::stub::Answer<char*>(name);
  const auto& list = State().snapshot;
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return Dup(list[static_cast<size_t>(index)].*field);
}
}  // namespace

char* lm_connection_id(int32_t index) {
  // ScriptedIndex releases mu before ConnectionField takes it again, so the two calls must stay
  // separate and not be put under one lock.
  lumora::stub::Record("lm_connection_id", ScriptedIndex(index));
  return ConnectionField("lm_connection_id", index, &Connection::id);
}

char* lm_connection_title(int32_t index) {
  lumora::stub::Record("lm_connection_title", ScriptedIndex(index));
  return ConnectionField("lm_connection_title", index, &Connection::title);
}

char* lm_connection_detail(int32_t index) {
  lumora::stub::Record("lm_connection_detail", ScriptedIndex(index));
  return ConnectionField("lm_connection_detail", index, &Connection::detail);
}

void lm_connection_forget(const char* connection_id) {
  // Only the call is recorded. The connection stays listed until the test sets new rows.
  lumora::stub::Record("lm_connection_forget", connection_id != nullptr ? connection_id : "<null>");
}

// amaran pairing: the candidates, busy flag and error are scripted answers; a scan records its
// seconds, and the callback is kept for lumora_stub_amaran_fire.
void lm_amaran_set_pairing_callback(void (*callback)(void)) {
  lumora::stub::Record("lm_amaran_set_pairing_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().amaranCallback = callback;
}

void lm_amaran_scan(int32_t seconds) {
  // No callback fires here; the test follows up with lumora_stub_amaran_fire.
  lumora::stub::Record("lm_amaran_scan", std::to_string(seconds));
}

__attribute__((visibility("default"))) void lumora_stub_amaran_fire(int32_t times) {
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    // Copied under the lock and called after it, so the callback may register another one or none
    // without a deadlock.
    cb = State().amaranCallback;
  }
  FireFromThread(cb, times);
}

// Godox pairing: the candidates, busy flag and error are scripted answers; a scan records its
// seconds, and the callback is kept for lumora_stub_godox_fire.
void lm_godox_set_pairing_callback(void (*callback)(void)) {
  lumora::stub::Record("lm_godox_set_pairing_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().godoxCallback = callback;
}

void lm_godox_scan(int32_t seconds) {
  // As with amaran, a scan notifies nobody until the test calls lumora_stub_godox_fire.
  lumora::stub::Record("lm_godox_scan", std::to_string(seconds));
}

__attribute__((visibility("default"))) void lumora_stub_godox_fire(int32_t times) {
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    cb = State().godoxCallback;
  }
  FireFromThread(cb, times);
}

// The amaran vendor cloud: its account texts are scripted answers; the status callback is kept
// for lumora_stub_sidus_fire.
void lm_sidus_set_status_callback(void (*callback)(void)) {
  lumora::stub::Record("lm_sidus_set_status_callback", callback == nullptr ? "null" : "set");
  std::lock_guard lock(State().mu);
  State().sidusCallback = callback;
}

__attribute__((visibility("default"))) void lumora_stub_sidus_fire(int32_t times) {
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    cb = State().sidusCallback;
  }
  FireFromThread(cb, times);
}

__attribute__((visibility("default"))) void lumora_stub_subnet_set(int32_t busy, const char* error,
                                                                   const char* subnets) {
  std::lock_guard lock(State().mu);
  State().busy = busy;
  State().error = error != nullptr ? error : "";
  // "a|b" gives two subnets, and null or empty text empties the list. Setting does not notify;
  // lumora_stub_subnet_fire does that.
  State().subnets = Split(subnets, '|');
}

__attribute__((visibility("default"))) void lumora_stub_subnet_fire(int32_t times) {
  void (*cb)(void) = nullptr;
  {
    std::lock_guard lock(State().mu);
    cb = State().subnetCallback;
  }
  FireFromThread(cb, times);
}

__attribute__((visibility("default"))) void lumora_stub_connections_set(const char* rows) {
  std::vector<Connection> list;
  // Null or empty rows give an empty list, but connectionsSet is still set below, so the count
  // becomes 0 instead of the scripted answer.
  for (const std::string& row : Split(rows, '|')) {
    // Rows are split by '|' and the fields within a row by the 0x1f character, in the order id,
    // title, detail.
    const auto fields = Split(row.c_str(), '\x1f');
    Connection c;
    // Missing fields stay empty: a row with one field sets only the id. An empty row between two
    // others has no fields at all, yet still takes up an index.
    if (!fields.empty()) c.id = fields[0];
    if (fields.size() > 1) c.title = fields[1];
    if (fields.size() > 2) c.detail = fields[2];
    list.push_back(c);
  }
  std::lock_guard lock(State().mu);
  // Getters keep answering from the old snapshot until lm_connection_count is called again.
  State().connections = std::move(list);
  State().connectionsSet = true;
}

__attribute__((visibility("default"))) void lumora_stub_connections_fire(int32_t times) {
  lm_connection_callback cb = nullptr;
  {
    std::lock_guard lock(State().mu);
    cb = State().connectionCallback;
  }
  // A times value of 0 or less starts the thread but makes no calls.
  FireFromThread(cb, times);
}

}  // extern "C"
