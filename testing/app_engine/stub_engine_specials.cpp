/*
 * Apart from the start order, the engine functions here append their name, calling thread and
 * joined arguments to one process-wide call list, and those that return a value then answer with
 * whatever text is scripted under their name. The lumora_stub_ functions are the test's side of
 * that state: they script or remove answers, empty everything, and read back counts, threads and
 * the list. One mutex guards both the list and the answers. Answers can also come from an
 * environment variable, which is read when the state is first used.
 */
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace lumora::stub {
namespace {

struct Call {
  std::string name;
  int64_t thread;
  std::string args;
};

struct State {
  std::mutex mu;
  std::vector<Call> calls;
  std::map<std::string, std::string> answers;

  // Parses "name=value" items separated by semicolons. For "a=1;b=x=y" the first item ends at 3
  // and gives a the answer "1"; the next search finds no semicolon, so the item runs to the end
  // and gives b the answer "x=y", because only the first equals sign splits. An item without one
  // is skipped, and a repeated name keeps its last value.
  State() {
    const char* env = std::getenv("LUMORA_STUB_ANSWERS");
    std::string text = env ? env : "";
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      const std::string item = text.substr(start, end - start);
      if (const size_t eq = item.find('='); eq != std::string::npos) {
        answers[item.substr(0, eq)] = item.substr(eq + 1);
      }
      start = end + 1;
    }
  }
};

// Built on first use, exactly once even when threads race, so changing the answers variable after
// that has no effect.
State& Shared() {
  static State state;
  return state;
}

int64_t ThreadId() { return static_cast<int64_t>(::syscall(SYS_gettid)); }

}  // namespace

// Takes the state's mutex itself, and that mutex is not recursive, so a caller must not already
// hold it.
void Record(const char* name, const std::string& args) {
  State& s = Shared();
  {
    std::lock_guard lock(s.mu);
    s.calls.push_back({name, ThreadId(), args});
  }
  // Runs after the lock is released, so concurrent calls may reach the file in another order than
  // the list. Opening in append mode and closing each time puts the line in the file before the
  // call returns; the leading process id tells apart processes that share one log.
  if (const char* path = std::getenv("LUMORA_STUB_CALL_LOG"); path != nullptr && *path != 0) {
    if (FILE* f = std::fopen(path, "a")) {
      std::fprintf(f, "%d %s%s%s\n", static_cast<int>(::getpid()), name, args.empty() ? "" : " ",
                   args.c_str());
      std::fclose(f);
    }
  }
}

// Returns a copy, which stays valid when another thread replaces or clears the answers after the
// unlock. An empty scripted text is still an answer; only an unknown name gives nullopt.
std::optional<std::string> ScriptedAnswer(const char* name) {
  State& s = Shared();
  std::lock_guard lock(s.mu);
  const auto it = s.answers.find(name);
  if (it == s.answers.end()) return std::nullopt;
  return it->second;
}

}  // namespace lumora::stub

using lumora::stub::Record;
using lumora::stub::Shared;

extern "C" {

// Matches the strdup behind the returned strings. The call is recorded even for null, which free
// accepts.
void lm_string_free(char* text) {
  Record("lm_string_free", {});
  std::free(text);
}

void lm_log_write(int32_t level, const char* category, const char* message) {
  Record("lm_log_write",
         std::to_string(level) + "|" + (category ? category : "") + "|" + (message ? message : ""));
}

// These record their arguments, so a test sees what a wrapper passed.
char* lm_lights_toggle_all_from(int32_t target, int32_t source) {
  Record("lm_lights_toggle_all_from", std::to_string(target) + "|" + std::to_string(source));
  return lumora::stub::Answer<char*>("lm_lights_toggle_all_from");
}

void lm_light_play_effect(int32_t handle, const char* effect_id, uint32_t colour) {
  char hex[16];
  // Padding to eight digits keeps leading zeros: 0xFF8000 is recorded as "0x00FF8000", ten
  // characters and a terminator, which fit the buffer.
  std::snprintf(hex, sizeof hex, "0x%08X", colour);
  Record("lm_light_play_effect",
         std::to_string(handle) + "|" + (effect_id ? effect_id : "") + "|" + hex);
}

// The engine's start order, as the engine's makers declare it, unless a test scripts another.
// Not recorded: the app's tests read the recorded lm_start_ calls as the makers it started.
char* lm_start_order(int32_t moment) {
  if (const auto scripted = lumora::stub::ScriptedAnswer("lm_start_order")) {
    return ::strdup(scripted->c_str());
  }
  static const char* const kOrder[] = {
      "lm_start_elgato\nlm_start_razer\nlm_start_wled\nlm_start_hue\nlm_start_ha\nlm_start_tuya",
      "lm_start_litra\nlm_start_elgato_usb",
      "lm_start_amaran\nlm_start_neewer\nlm_start_godox",
  };
  // Checked after the script, so a scripted order answers for every moment, while the built-in
  // table covers only 0 to 2.
  if (moment < 0 || moment > 2) return nullptr;
  return ::strdup(kOrder[moment]);
}

// Reads cards as two doubles per card. With count 2, dragged 1, y 40.5 and cards 0, 10, 20, 30 it
// records "2|1|40.5|0|10|20|30"; null cards leave just the first three. The %g format keeps six
// significant digits, so 1234567 appears as 1.23457e+06.
int32_t lm_scene_drop_target(const double* cards, int32_t count, int32_t dragged, double y) {
  std::string args = std::to_string(count) + "|" + std::to_string(dragged) + "|";
  char number[32];
  std::snprintf(number, sizeof number, "%g", y);
  args += number;
  for (int32_t i = 0; cards != nullptr && i < 2 * count; ++i) {
    std::snprintf(number, sizeof number, "%g", cards[i]);
    args += std::string("|") + number;
  }
  Record("lm_scene_drop_target", args);
  return lumora::stub::Answer<int32_t>("lm_scene_drop_target");
}

// Pairing calls that carry their arguments: the index of each candidate read, the texts of a
// provisioning (null read as "<null>").
char* lm_amaran_candidate_id(int32_t index) {
  Record("lm_amaran_candidate_id", std::to_string(index));
  return lumora::stub::Answer<char*>("lm_amaran_candidate_id");
}

char* lm_amaran_candidate_name(int32_t index) {
  Record("lm_amaran_candidate_name", std::to_string(index));
  return lumora::stub::Answer<char*>("lm_amaran_candidate_name");
}

int32_t lm_amaran_candidate_rssi(int32_t index) {
  Record("lm_amaran_candidate_rssi", std::to_string(index));
  return lumora::stub::Answer<int32_t>("lm_amaran_candidate_rssi");
}

void lm_amaran_provision(const char* device_id, const char* name) {
  Record("lm_amaran_provision",
         std::string(device_id ? device_id : "<null>") + "|" + (name ? name : "<null>"));
}

__attribute__((visibility("default"))) void lumora_stub_reset(void);
__attribute__((visibility("default"))) void lumora_stub_answer(const char* name, const char* value);
__attribute__((visibility("default"))) int32_t lumora_stub_count(const char* name);
__attribute__((visibility("default"))) int64_t lumora_stub_thread(const char* name, int32_t nth);
__attribute__((visibility("default"))) char* lumora_stub_calls(void);

// Also drops answers that came from the environment, and they are not read again. The telemetry
// exports keep their arguments in a separate list that this leaves alone.
void lumora_stub_reset(void) {
  auto& s = Shared();
  std::lock_guard lock(s.mu);
  s.calls.clear();
  s.answers.clear();
}

void lumora_stub_answer(const char* name, const char* value) {
  auto& s = Shared();
  std::lock_guard lock(s.mu);
  if (value == nullptr) {
    s.answers.erase(name);
  } else {
    s.answers[name] = value;
  }
}

int32_t lumora_stub_count(const char* name) {
  auto& s = Shared();
  std::lock_guard lock(s.mu);
  int32_t n = 0;
  for (const auto& c : s.calls) n += c.name == name ? 1 : 0;
  return n;
}

int64_t lumora_stub_thread(const char* name, int32_t nth) {
  auto& s = Shared();
  std::lock_guard lock(s.mu);
  for (const auto& c : s.calls) {
    // The name test comes first, so nth counts down on matching calls only. With nth 1 the first
    // match lowers it to 0 and the second returns its thread.
    if (c.name == name && nth-- == 0) return c.thread;
  }
  return -1;
}

// Gives text such as "lm_a,lm_b(1|2)", and an empty string rather than null when nothing was
// recorded. The caller owns the result and frees it.
char* lumora_stub_calls(void) {
  auto& s = Shared();
  std::lock_guard lock(s.mu);
  std::string out;
  for (const auto& c : s.calls) {
    if (!out.empty()) out += ",";
    out += c.name;
    if (!c.args.empty()) out += "(" + c.args + ")";
  }
  return ::strdup(out.c_str());
}

}  // extern "C"
