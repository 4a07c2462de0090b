// The telemetry, error-report and feedback exports of the stub engine, defined strongly so that
// they keep their arguments: the app's tests read what was configured, captured and sent, and
// fire the feedback callback from an engine-like thread.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lumora/native.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_engine_state.h"

namespace lumora::stub {
namespace {

// Kept apart from the shared call record, with its own mutex, because here each call's arguments
// are stored under its name and looked up by position.
struct Telemetry {
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> calls;
  lm_feedback_callback feedback = nullptr;
};

// The unnamed namespace makes this a different object from the call record's state, although the
// accessor has the same name.
Telemetry& Shared() {
  static Telemetry t;
  return t;
}

std::string Text(const char* s) { return s == nullptr ? std::string("<null>") : std::string(s); }

// Records the call with its arguments joined by the unit separator (texts may hold commas).
std::string Keep(const char* name, std::initializer_list<std::string> args) {
  std::string joined;
  for (const std::string& a : args) {
    if (!joined.empty()) joined += '\x1f';
    joined += a;
  }
  // Recorded without arguments, so the common call list shows the bare name. It runs before this
  // file's mutex is taken, so the two locks are never held together.
  Record(name, {});
  Telemetry& t = Shared();
  std::lock_guard lock(t.mu);
  t.calls.emplace_back(name, joined);
  // Handed back so that the caller can use the same text as the key for a scripted answer.
  return joined;
}

// An answer scripted for these arguments ("name(args)") wins over one for the name alone.
template <class R>
R AnswerFor(const char* name, const std::string& args) {
  // An export to /tmp/a.zip looks for "lm_logs_export(/tmp/a.zip)" first. With several arguments
  // the key must contain the unit separator between them, exactly as Keep joined them.
  const std::string keyed = std::string(name) + "(" + args + ")";
  if (ScriptedAnswer(keyed.c_str())) return Answer<R>(keyed.c_str());
  return Answer<R>(name);
}

}  // namespace
}  // namespace lumora::stub

using lumora::stub::AnswerFor;
using lumora::stub::Keep;
using lumora::stub::Text;

extern "C" {

void lm_orvex_configure(int32_t platform, const char* language, const char* osVersion,
                        const char* deviceModel, const char* deviceModelId,
                        const char* deviceArch) {
  Keep("lm_orvex_configure", {std::to_string(platform), Text(language), Text(osVersion),
                              Text(deviceModel), Text(deviceModelId), Text(deviceArch)});
}

void lm_orvex_checkin(int32_t force) { Keep("lm_orvex_checkin", {std::to_string(force)}); }

void lm_sentry_init(const char* osDescription) { Keep("lm_sentry_init", {Text(osDescription)}); }

// A title "T", a null reason and a detail "D" are joined as T, <null> and D with unit separators
// between them, so a script can answer one particular crash and leave others to the plain name.
char* lm_sentry_capture_crash(const char* title, const char* reason, const char* detail) {
  const std::string args =
      Keep("lm_sentry_capture_crash", {Text(title), Text(reason), Text(detail)});
  return AnswerFor<char*>("lm_sentry_capture_crash", args);
}

int32_t lm_sentry_crash_was_reported(int32_t pid, int64_t begin, int64_t end) {
  const std::string args = Keep("lm_sentry_crash_was_reported",
                                {std::to_string(pid), std::to_string(begin), std::to_string(end)});
  return AnswerFor<int32_t>("lm_sentry_crash_was_reported", args);
}

void lm_feedback_set_callback(lm_feedback_callback cb) {
  // Only whether a callback was given is kept, as an address would differ between runs. This must
  // come before the lock below: Keep takes the same non-recursive mutex and would deadlock under
  // it.
  Keep("lm_feedback_set_callback", {cb == nullptr ? "null" : "set"});
  auto& t = lumora::stub::Shared();
  std::lock_guard lock(t.mu);
  t.feedback = cb;
}

void lm_feedback_send(const char* email, const char* comments, const char* data) {
  Keep("lm_feedback_send", {Text(email), Text(comments), Text(data)});
}

void lm_feedback_set_include_logs(int32_t include) {
  Keep("lm_feedback_set_include_logs", {std::to_string(include)});
}

// Keeps the path it was given, as the log viewer's export passes it.
int32_t lm_logs_export(const char* destination) {
  const std::string args = Keep("lm_logs_export", {Text(destination)});
  return AnswerFor<int32_t>("lm_logs_export", args);
}

int32_t lm_feedback_email_valid(const char* email) {
  const std::string args = Keep("lm_feedback_email_valid", {Text(email)});
  return AnswerFor<int32_t>("lm_feedback_email_valid", args);
}

__attribute__((visibility("default"))) char* lumora_stub_telemetry_args(const char* name,
                                                                        int32_t nth);
__attribute__((visibility("default"))) void lumora_stub_telemetry_clear(void);
__attribute__((visibility("default"))) void lumora_stub_feedback_fire(int32_t times);

// Counts nth from zero among the calls of that name, in the order they were kept. The caller frees
// the returned copy; null means there was no such call.
char* lumora_stub_telemetry_args(const char* name, int32_t nth) {
  auto& t = lumora::stub::Shared();
  std::lock_guard lock(t.mu);
  for (const auto& [call, args] : t.calls) {
    if (call == name && nth-- == 0) return ::strdup(args.c_str());
  }
  return nullptr;
}

// Leaves the registered feedback callback and the common call record in place.
void lumora_stub_telemetry_clear(void) {
  auto& t = lumora::stub::Shared();
  std::lock_guard lock(t.mu);
  t.calls.clear();
}

void lumora_stub_feedback_fire(int32_t times) {
  lm_feedback_callback cb = nullptr;
  {
    auto& t = lumora::stub::Shared();
    std::lock_guard lock(t.mu);
    // Copied out so the lock is released before the callback runs; a callback that calls one of
    // the telemetry exports would otherwise block on this mutex.
    cb = t.feedback;
  }
  if (cb == nullptr) return;
  // Joining means every firing has finished when this returns, so a test can check results at
  // once. The caller must therefore not hold a lock the callback needs. Zero or negative times
  // start a thread that calls nothing.
  std::thread([cb, times] {
    for (int32_t i = 0; i < times; ++i) cb();
  }).join();
}

}  // extern "C"
