/*
 * Keeps the settings in a map and writes snapshots of the whole map to disk. Each change is
 * counted in ChangedLocked, which wakes the writer, arms a timer or, once the store is disposed,
 * tells the caller to save. The writer, Flush and Dispose all end in Save, which compares two
 * counters and returns at once when nothing is unsaved. Save takes save_mu first and then mu for
 * short moments, so code that holds mu must not call it.
 */
#include "engine/core/settings/file_settings_service.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>

#include "engine/core/log/app_log.h"
#include "engine/core/log/trace.h"
#include "engine/core/settings/credential_key.h"

namespace lumora::core {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kTag = "[FileSettingsService] ";
// The category of the lines that go to the log itself: they read as the trace lines do.
constexpr std::string_view kCategory = "FileSettingsService";

// Denied access is a lasting condition, not a passing I/O error worth retrying.
bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// Held by a shared pointer so that a timer callback can find out through a weak one whether the
// store is still there.
struct FileSettingsService::State {
  // Guards the map, the change counts and the writer's flags; never held for the disk.
  std::mutex mu;
  std::condition_variable wake;
  SettingsMap values;
  // Equal counts mean nothing is pending. With changes at 7 and saved at 5, the next save takes
  // both missing changes.
  std::uint64_t changes = 0;  // changes made so far
  std::uint64_t saved = 0;    // the changes that are on disk
  bool save_due = false;      // the writer saves as soon as it is free
  bool stopping = false;
  bool disposed = false;
  bool writer_started = false;
  TimerHandle coalescing;  // pending while a coalesced change waits for its save

  // One save at a time, the writer's or a Flush's; held for the disk's time, never with `mu`.
  std::mutex save_mu;
  // This flag and the next are touched only by Save, under save_mu.
  bool failing = false;  // the last save failed and was logged
  bool slow_reported = false;
};

FileSettingsService::FileSettingsService(fs::path path, IClock& clock, Options options)
    : path_(std::move(path)),
      clock_(clock),
      durable_hook_(std::move(options.durable_hook)),
      state_(std::make_shared<State>()) {
  Sleeper sleep = std::move(options.sleep);
  if (!sleep) sleep = [](Duration d) { std::this_thread::sleep_for(d); };
  // No lock is needed yet: the writer starts with the first change, so no other thread can see the
  // state.
  Load(sleep);
}

FileSettingsService::~FileSettingsService() {
  // An exception leaving a destructor would end the process. Dispose joins the writer before its
  // last save, so even a failed save leaves no running thread behind.
  try {
    Dispose();
  } catch (const std::exception& e) {
    Trace::WriteLine(
        fmt::format("{}'{}' could not be written on close: {}", kTag, path_.string(), e.what()));
  }
}

void FileSettingsService::Load(const Sleeper& sleep) {
  for (int attempt = 1;; ++attempt) {
    std::optional<std::string> content;
    try {
      content = base::ReadWholeFile(path_);
    } catch (const std::system_error& e) {
      // With five attempts, four failures are traced and followed by a 250 ms wait, one second in
      // all, and the fifth is thrown. Denied access is thrown at the first attempt.
      if (IsAccessError(e.code().value()) || attempt >= kReadAttempts) throw;
      Trace::WriteLine(fmt::format("{}'{}' unreadable (attempt {}/{}): {}", kTag, path_.string(),
                                   attempt, kReadAttempts, e.what()));
      sleep(kReadRetryDelay);
      continue;
    }
    if (!content) return;  // no file: an empty store until the first change
    SettingsDocument doc = ReadSettingsDocument(*content);
    state_->values = std::move(doc.values);
    if (doc.fault) {
      const std::size_t kept = state_->values.size();
      if (kept == 0) {
        AppLog::Warning(kCategory, fmt::format("'{}' could not be parsed and has been reset: {}",
                                               path_.string(), *doc.fault));
      } else {
        AppLog::Warning(kCategory,
                        fmt::format("'{}' could not be parsed, so only the {} complete {} before "
                                    "the fault {} been kept: {}",
                                    path_.string(), kept, kept == 1 ? "entry" : "entries",
                                    kept == 1 ? "has" : "have", *doc.fault));
      }
      // Loading leaves the bad file itself in place. The next save replaces it, so the copy has to
      // be made now.
      PreserveBadFile(*content);
    }
    return;
  }
}

void FileSettingsService::PreserveBadFile(const std::string& content) {
  const fs::path copy(path_.string() + ".bak");
  // Failing to make the copy is only traced, so it doesn't keep the settings from loading.
  try {
    const std::optional<std::string> existing = base::ReadWholeFile(copy);
    if (content.empty() && existing && !existing->empty()) {
      Trace::WriteLine(fmt::format(
          "{}'{}' is empty, so '{}' has been left as it was \u2014 it holds more than this "
          "file does.",
          kTag, path_.string(), copy.string()));
      return;
    }
    // A copy that still reads as settings is the user's last good data: a second bad file must
    // not take its place.
    if (existing && HoldsReadableSettings(*existing)) {
      Trace::WriteLine(fmt::format(
          "{}'{}' has been left as it was \u2014 it holds the last settings that could be read.",
          kTag, copy.string()));
      return;
    }
    base::ReplaceFileDurably(copy, content);
  } catch (const std::exception& e) {
    Trace::WriteLine(fmt::format("{}could not preserve '{}': {}", kTag, path_.string(), e.what()));
  }
}

// Returns a copy, which stays valid after the lock is released and the entry changes.
std::optional<std::string> FileSettingsService::GetText(std::string_view key) {
  std::lock_guard lock(state_->mu);
  const auto it = state_->values.find(key);
  if (it == state_->values.end()) return std::nullopt;
  return it->second;
}

void FileSettingsService::SetText(std::string_view key, std::string_view text) {
  // The save waits until the block has released mu, because Save locks mu itself and a std::mutex
  // can't be locked twice by one thread.
  bool save_here = false;
  {
    std::lock_guard lock(state_->mu);
    state_->values.insert_or_assign(std::string(key), std::string(text));
    save_here = ChangedLocked(false);
  }
  if (save_here) Save();
}

void FileSettingsService::SetTexts(const std::vector<TextEntry>& entries) {
  Apply(Batch{.set = entries});
}

void FileSettingsService::Apply(const Batch& batch) {
  bool save_here = false;
  {
    std::lock_guard lock(state_->mu);
    // A text that is set counts as a change even if it equals the old one; a removal counts only
    // if the key was there. Sets go first, so a key named in both lists ends up removed.
    bool changed = !batch.set.empty();
    for (const auto& [key, text] : batch.set) state_->values.insert_or_assign(key, text);
    // erase stands on the left of || so that it runs for every key; the other way round, the first
    // change would stop the remaining removals.
    for (const std::string& key : batch.remove) changed = state_->values.erase(key) > 0 || changed;
    if (!changed) return;
    save_here = ChangedLocked(batch.coalesce);
  }
  if (save_here) Save();
}

void FileSettingsService::Delete(std::string_view key) {
  bool save_here = false;
  {
    std::lock_guard lock(state_->mu);
    const auto it = state_->values.find(key);
    // An absent key is no change, so nothing is counted or saved.
    if (it == state_->values.end()) return;
    state_->values.erase(it);
    save_here = ChangedLocked(false);
  }
  if (save_here) Save();
}

std::vector<std::string> FileSettingsService::KeysWithPrefix(std::string_view prefix) {
  std::vector<std::string> keys;
  std::lock_guard lock(state_->mu);
  // The map is sorted, so keys that share a prefix lie side by side and the scan can stop at the
  // first mismatch. An empty prefix returns every key.
  for (auto it = state_->values.lower_bound(prefix);
       it != state_->values.end() && std::string_view(it->first).starts_with(prefix); ++it) {
    keys.push_back(it->first);
  }
  return keys;
}

void FileSettingsService::Flush() { Save(); }

void FileSettingsService::ReportUnconvertible(std::string_view key, std::string_view text,
                                              std::string_view type_name, std::string_view reason) {
  const std::string shown = NamesCredential(key) ? "(hidden)" : fmt::format("'{}'", text);
  Trace::WriteLine(fmt::format("{}'{}' = {} is not a {}, using the default: {}", kTag, key, shown,
                               type_name, reason));
}

// The callback runs with mu held, so it must not call back into this store.
void FileSettingsService::RewriteAll(const std::function<std::string(std::string_view)>& rewrite) {
  bool save_here = false;
  {
    std::lock_guard lock(state_->mu);
    SettingsMap& values = state_->values;
    // The loop walks a copy because it erases and inserts in the map as it goes.
    const std::vector<std::pair<std::string, std::string>> snapshot(values.begin(), values.end());
    bool changed = false;
    for (const auto& [key, value] : snapshot) {
      std::string new_key = rewrite(key);
      std::string new_value = rewrite(value);
      if (new_key == key && new_value == value) continue;
      changed = true;
      if (new_key != key) {
        // The old key goes even when the new one is taken: with "old1" rewritten to an existing
        // "new1", the old entry is dropped and the value of "new1" stays.
        values.erase(key);
        if (values.contains(new_key)) continue;  // the existing value wins
      }
      values.insert_or_assign(std::move(new_key), std::move(new_value));
    }
    if (!changed) return;
    save_here = ChangedLocked(false);
  }
  if (save_here) Save();
}

void FileSettingsService::Dispose() {
  State& st = *state_;
  {
    std::lock_guard lock(st.mu);
    // Only the first call does the work. If its save throws, the store stays disposed and a Flush
    // can still try again.
    if (st.disposed) return;
    st.disposed = true;
    st.stopping = true;
    st.coalescing.Cancel();
  }
  st.wake.notify_all();
  // Joined without mu, which the writer needs in order to wake and see the stop flag. A store that
  // was never changed has no thread to join.
  if (writer_.joinable()) writer_.join();
  Save();
}

bool FileSettingsService::ChangedLocked(bool coalesce) {
  State& st = *state_;
  ++st.changes;
  // No writer will run any more, so the caller has to save.
  if (st.disposed) return true;
  if (!st.writer_started) {
    st.writer_started = true;
    writer_ = std::thread(&FileSettingsService::WriterLoop, this);
  }
  // A coalesced change arms the timer only if no save is due and no timer is pending. The delay
  // therefore runs from the first change of a burst, and later ones don't push it back.
  if (!coalesce) {
    st.save_due = true;
    st.wake.notify_one();
  } else if (!st.save_due && !st.coalescing.IsPending()) {
    st.coalescing = clock_.ScheduleAfter(kCoalesceDelay, [weak = std::weak_ptr<State>(state_)] {
      const std::shared_ptr<State> st = weak.lock();
      if (!st) return;
      std::lock_guard lock(st->mu);
      st->save_due = true;
      st->wake.notify_one();
    });
  }
  return false;
}

void FileSettingsService::WriterLoop() {
  ::pthread_setname_np(::pthread_self(), "Lumora settings");
  State& st = *state_;
  std::unique_lock lock(st.mu);
  for (;;) {
    // The condition is tested before sleeping, so a change signalled while the writer was busy
    // saving isn't missed.
    st.wake.wait(lock, [&st] { return st.stopping || st.save_due; });
    if (st.stopping) return;  // Dispose saves what is left
    // Cleared before the save starts, so that a change made during it sets the flag again and gets
    // another round.
    st.save_due = false;
    lock.unlock();
    try {
      Save();
    } catch (const std::exception&) {
      // Logged by Save; the changes stay pending for the next change or Flush.
    }
    lock.lock();
  }
}

void FileSettingsService::Save() {
  State& st = *state_;
  // A second caller waits here for the running save, then often finds the counts equal and returns
  // without writing.
  std::lock_guard save(st.save_mu);
  SettingsMap snapshot;
  std::uint64_t upto = 0;
  {
    std::lock_guard lock(st.mu);
    if (st.saved == st.changes) return;
    // Snapshot and count are taken under one lock so that they agree. If upto is 5 and a sixth
    // change arrives during the write, saved becomes 5 and the sixth stays pending.
    snapshot = st.values;
    upto = st.changes;
    st.coalescing.Cancel();  // this save takes the coalesced changes too
  }
  const TimePoint started = clock_.Now();
  try {
    base::ReplaceFileDurably(path_, WriteSettingsDocument(snapshot), durable_hook_);
  } catch (const std::exception& e) {
    // Only the first failure in a row is logged; a successful save clears the flag. Since saved
    // isn't advanced, the changes remain pending.
    if (!std::exchange(st.failing, true)) {
      AppLog::Warning(kCategory, fmt::format("'{}' could not be saved; the changes are kept for "
                                             "the next save: {}",
                                             path_.string(), e.what()));
    }
    throw;
  }
  st.failing = false;
  const Duration took = clock_.Now() - started;
  // The exchange stands after the time test, so only a save that really was slow uses up the
  // single report.
  if (took > kSlowSave && !std::exchange(st.slow_reported, true)) {
    AppLog::Warning(
        kCategory,
        fmt::format("saving '{}' took {} ms; the disk is slow", path_.string(),
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  }
  std::lock_guard lock(st.mu);
  st.saved = std::max(st.saved, upto);
}

}  // namespace lumora::core
