/*
 * Keeps one process-wide log hub behind an atomic pointer, so that writers reach it without taking
 * a lock. Start builds the hub, its file sink and the trace listener under a mutex and publishes
 * the pointer last. A null pointer means not started, and the logging calls then do nothing or
 * return an empty result.
 */
#include "engine/core/log/app_log.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "engine/core/log/log_hub.h"
#include "engine/core/log/log_trace_listener.h"
#include "engine/core/log/rolling_file_log_sink.h"
#include "engine/core/log/trace.h"

namespace lumora::core {
namespace {

struct State {
  std::mutex start_mutex;
  std::atomic<LogHub*> hub{nullptr};
  std::optional<std::filesystem::path> folder;  // guarded by start_mutex
  std::shared_ptr<ITraceListener> listener;
  bool exit_hook = false;
};

// Never destroyed: the writer thread and late writers may run while static objects go away.
State& Global() {
  static State* state = new State();
  return *state;
}

void FlushAtExit() { AppLog::Flush(std::chrono::seconds(1)); }

}  // namespace

void AppLog::Start(const std::filesystem::path& folder, const LogFileLimits& limits,
                   IClock& clock) {
  State& s = Global();
  std::lock_guard lock(s.start_mutex);
  // The check runs under the mutex, so of two racing calls only one builds a hub.
  if (s.hub.load() != nullptr) return;
  auto* hub = new LogHub(clock);
  hub->AddSink(std::make_shared<RollingFileLogSink>(folder, limits, clock));
  s.listener = std::make_shared<LogTraceListener>(*hub);
  Trace::AddListener(s.listener);
  s.folder = folder;
  // Stored after the sink is attached, so a writer that sees the hub also sees it with its file
  // sink.
  s.hub.store(hub);
  // The flag outlives ResetForTesting, so repeated starts register the exit handler only once.
  if (!s.exit_hook) {
    s.exit_hook = true;
    std::atexit(FlushAtExit);
  }
}

void AppLog::AddSink(std::shared_ptr<ILogSink> sink) {
  if (LogHub* hub = Global().hub.load()) hub->AddSink(std::move(sink));
}

void AppLog::Write(LogLevel level, std::string_view category, std::string_view text) {
  LogHub* hub = Global().hub.load(std::memory_order_acquire);
  if (hub == nullptr) return;
  std::string message;
  // The extra 3 covers "[" and "] ": "hue" and "lost" give 3 + 4 + 3 = 10 characters.
  message.reserve(category.size() + text.size() + 3);
  message += '[';
  message += category;
  message += "] ";
  message += text;
  hub->Write(level, std::move(message));
}

bool AppLog::Flush(Duration timeout) {
  LogHub* hub = Global().hub.load();
  return hub == nullptr || hub->Flush(timeout);
}

std::vector<LogEntry> AppLog::Recent(std::uint64_t mark) {
  LogHub* hub = Global().hub.load();
  return hub == nullptr ? std::vector<LogEntry>{} : hub->Recent(mark);
}

std::uint64_t AppLog::RecentMark() {
  LogHub* hub = Global().hub.load();
  return hub == nullptr ? 0 : hub->RecentMark();
}

std::optional<std::filesystem::path> AppLog::Folder() {
  State& s = Global();
  std::lock_guard lock(s.start_mutex);
  return s.folder;
}

void AppLog::ResetForTesting() {
  State& s = Global();
  std::lock_guard lock(s.start_mutex);
  // The pointer is cleared and the listener removed before the hub is deleted, because the
  // listener was built on a reference to that hub.
  LogHub* hub = s.hub.exchange(nullptr);
  if (s.listener) Trace::RemoveListener(s.listener);
  s.listener.reset();
  s.folder.reset();
  delete hub;
}

}  // namespace lumora::core
