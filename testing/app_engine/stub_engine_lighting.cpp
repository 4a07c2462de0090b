// The stub's Looks host: snapshots are scripted with the lumora_stub_lighting_* controls; a
// publish stores the text and calls the registered callback from a thread of its own, as the
// engine calls it from its lighting thread; every command word is recorded with its thread.
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native_lighting.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace {

struct LightingState {
  std::mutex mu;
  // Edit words echoed into this light's double `echoKey` (-1: none), as the engine applies them.
  int32_t echoHandle = -1;
  int32_t echoKey = 0;
  lm_lighting_changed_callback callback = nullptr;
  bool published = false;
  std::string snapshot;
  std::vector<std::string> words;
  std::vector<int64_t> threads;
};

LightingState& State() {
  static LightingState state;
  return state;
}

}  // namespace

extern "C" {

LM_API void lm_lighting_open(void) {}
LM_API void lm_lighting_close(void) {}

LM_API void lm_lighting_set_changed_callback(lm_lighting_changed_callback callback) {
  std::lock_guard lock(State().mu);
  State().callback = callback;
}

LM_API char* lm_lighting_snapshot(void) {
  lumora::stub::Record("lm_lighting_snapshot", "");
  std::lock_guard lock(State().mu);
  return State().published ? ::strdup(State().snapshot.c_str()) : nullptr;
}

extern "C" void lumora_stub_light_set(int32_t handle, int32_t kind, int32_t key,
                                      const char* value);
extern "C" void lumora_stub_fire(int32_t which, int32_t handle, int32_t key, int32_t times);

LM_API void lm_lighting_command(const char* word, const char* text, double number) {
  char value[64];
  std::snprintf(value, sizeof value, "%g", number);
  int32_t echoHandle = -1;
  int32_t echoKey = 0;
  {
    std::lock_guard lock(State().mu);
    State().words.push_back(std::string(word != nullptr ? word : "") + "|" +
                            (text != nullptr ? text : "") + "|" + value);
    State().threads.push_back(static_cast<int64_t>(::syscall(SYS_gettid)));
    echoHandle = State().echoHandle;
    echoKey = State().echoKey;
  }
  if (echoHandle >= 0 && word != nullptr && std::strncmp(word, "edit", 4) == 0) {
    char exact[64];
    std::snprintf(exact, sizeof exact, "%.17g", number);
    lumora_stub_light_set(echoHandle, 2, echoKey, exact);
    lumora_stub_fire(0, echoHandle, echoKey, 1);
  }
}

// From now on every edit word writes its number into the double `key` of the light `handle`
// and fires that light's change callback, as the engine answers an edit; a handle below 0 stops.
LM_API void lumora_stub_lighting_echo(int32_t handle, int32_t key) {
  std::lock_guard lock(State().mu);
  State().echoHandle = handle;
  State().echoKey = key;
}

// Stores `json` as the published snapshot and calls the callback `times` times from a new
// thread; returns when that thread ended.
LM_API void lumora_stub_lighting_publish(const char* json, int32_t times) {
  lm_lighting_changed_callback callback = nullptr;
  {
    std::lock_guard lock(State().mu);
    State().published = true;
    State().snapshot = json != nullptr ? json : "";
    callback = State().callback;
  }
  if (callback == nullptr) return;
  std::thread([callback, times] {
    for (int32_t i = 0; i < times; ++i) callback();
  }).join();
}

// The words sent since the last clear, one "word|text|number" a line; malloc'd.
LM_API char* lumora_stub_lighting_words(void) {
  std::lock_guard lock(State().mu);
  std::string all;
  for (const std::string& w : State().words) all += w + "\n";
  return ::strdup(all.c_str());
}

// The thread id of the nth recorded word, -1 past the end.
LM_API int64_t lumora_stub_lighting_word_thread(int32_t nth) {
  std::lock_guard lock(State().mu);
  if (nth < 0 || static_cast<size_t>(nth) >= State().threads.size()) return -1;
  return State().threads[static_cast<size_t>(nth)];
}

LM_API void lumora_stub_lighting_clear(void) {
  std::lock_guard lock(State().mu);
  State().echoHandle = -1;
  State().words.clear();
  State().threads.clear();
  State().published = false;
  State().snapshot.clear();
}
}

// The face view: the items are scripted with lumora_stub_lighting_face_script, both face
// functions answer them (counted under their names), and every input call is recorded as
// "event width height x y" with the scripted result bits.
namespace {

struct FaceState {
  std::mutex mu;
  std::vector<float> items;
  int32_t inputResult = 0;
  std::vector<std::string> inputs;
};

FaceState& Face() {
  static FaceState face;
  return face;
}

int32_t AnswerFace(const char* name, float* items, int32_t capacity, float width,
                   float height) {
  char args[64];
  std::snprintf(args, sizeof args, "%d %g %g", capacity, static_cast<double>(width),
                static_cast<double>(height));
  lumora::stub::Record(name, args);
  std::lock_guard lock(Face().mu);
  const auto count = static_cast<int32_t>(Face().items.size() / 14);
  if (items != nullptr && capacity >= count * 14) {
    std::copy(Face().items.begin(), Face().items.end(), items);
  }
  return count;
}

}  // namespace

extern "C" {

LM_API int32_t lm_lighting_face(uint32_t, uint32_t, float* items, int32_t capacity, float width,
                                float height) {
  return AnswerFace("lm_lighting_face", items, capacity, width, height);
}

LM_API int32_t lm_lighting_face_points(uint32_t, uint32_t, float* items, int32_t capacity,
                                       float width, float height) {
  return AnswerFace("lm_lighting_face_points", items, capacity, width, height);
}

LM_API int32_t lm_lighting_face_input(int32_t event, float width, float height, float x,
                                      float y) {
  char line[96];
  std::snprintf(line, sizeof line, "%d %g %g %g %g", event, static_cast<double>(width),
                static_cast<double>(height), static_cast<double>(x), static_cast<double>(y));
  std::lock_guard lock(Face().mu);
  Face().inputs.emplace_back(line);
  return Face().inputResult;
}

// Replaces the face with `count` items of 14 floats each and sets the input result bits.
LM_API void lumora_stub_lighting_face_script(const float* items, int32_t count,
                                             int32_t input_result) {
  std::lock_guard lock(Face().mu);
  Face().items.assign(items, items + (count > 0 && items != nullptr ? count * 14 : 0));
  Face().inputResult = input_result;
}

// The input calls since the last read, one a line; malloc'd.
LM_API char* lumora_stub_lighting_face_inputs(void) {
  std::lock_guard lock(Face().mu);
  std::string all;
  for (const std::string& line : Face().inputs) all += line + "\n";
  Face().inputs.clear();
  return ::strdup(all.c_str());
}
}
