/*
 * Hands out numbers from memory while a stored mark stays ahead of them. Next loads a key on first
 * use, gives out numbers below the durable mark, and starts a write of a higher mark when the
 * block runs low. With no durable number left, callers wait for the write in flight or start one.
 * Counters are touched under mu_, which is never held across a co_await.
 */
#include "engine/net/mesh/sequence_store.h"

#include <algorithm>
#include <stdexcept>

#include "engine/base/runtime/runtime.h"

namespace lumora::mesh {

SettingsSequenceStore::SettingsSequenceStore(core::ISettingsService& settings,
                                             std::string key_prefix, int reserve,
                                             core::Executor executor, core::Executor blocking)
    : settings_(settings),
      prefix_(std::move(key_prefix)),
      reserve_(static_cast<std::uint32_t>(std::max(reserve, 1))),
      blocking_(std::move(blocking)),
      scope_(std::move(executor)) {
  if (prefix_.empty()) throw std::invalid_argument("keyPrefix: A settings-key prefix is required.");
}

SettingsSequenceStore::~SettingsSequenceStore() = default;

core::Task<void> SettingsSequenceStore::DisposeAsync() { co_await scope_.DisposeAsync(); }

core::Task<void> SettingsSequenceStore::LoadAsync(const std::string& key) {
  {
    std::lock_guard lock(mu_);
    if (counters_.contains(key)) co_return;
  }
  core::ISettingsService* settings = &settings_;
  const std::string full = prefix_ + key;
  // The settings store may be busy writing its file: read it on the blocking pool too.
  std::int64_t stored = co_await core::RunOn(
      blocking_, [settings, full] { return settings->Get(full, std::int64_t{0}); });
  // A mark past the limit comes from a store that let the counter wrap: treat it as used up.
  if (stored < 0) stored = 0;
  const auto mark = static_cast<std::uint32_t>(std::min<std::int64_t>(stored, kLimit));
  std::lock_guard lock(mu_);
  // Two first calls for a key may both read the settings; try_emplace keeps the counter of the one
  // that finished first, which may already have advanced. As next equals durable, the first number
  // waits for a write.
  counters_.try_emplace(key, Counter{mark, mark, std::nullopt});
}

core::Completion<> SettingsSequenceStore::StartWriteLocked(const std::string& key, Counter& counter,
                                                           std::uint32_t mark) {
  core::Completion<> done;
  counter.writing = done;
  // Start refuses after disposal. The completion then fails, so waiters get an error instead of
  // hanging.
  if (!scope_.Start(WriteMark(key, mark, done), "sequence mark " + prefix_ + key)) {
    counter.writing.reset();
    done.TrySetException(
        std::make_exception_ptr(std::logic_error("The sequence store has been disposed.")));
  }
  return done;
}

core::Task<void> SettingsSequenceStore::WriteMark(std::string key, std::uint32_t mark,
                                                  core::Completion<> done) {
  std::exception_ptr error;
  try {
    core::ISettingsService* settings = &settings_;
    const std::string full = prefix_ + key;
    co_await core::RunOn(blocking_, [settings, full, mark] {
      settings->Set(full, static_cast<std::int64_t>(mark));
      // The flush comes before durable is raised, so numbers are not released on a mark still in a
      // buffer.
      settings->Flush();
    });
  } catch (...) {
    error = std::current_exception();
  }
  {
    std::lock_guard lock(mu_);
    Counter& counter = counters_.at(key);
    // After a failure durable stays put, and with writing cleared the next call can start a new
    // write.
    if (!error) counter.durable = std::max(counter.durable, mark);
    // Cleared before the completion is signalled, so a woken caller does not find the finished
    // write and wait on it again.
    counter.writing.reset();
  }
  if (error) {
    done.TrySetException(error);
  } else {
    done.TrySetResult();
  }
}

std::uint64_t SettingsSequenceStore::Waits() const {
  std::lock_guard lock(mu_);
  return waits_;
}

core::Task<std::uint32_t> SettingsSequenceStore::Next(std::string key) {
  co_await LoadAsync(key);
  for (;;) {
    core::Completion<> wait;
    {
      std::lock_guard lock(mu_);
      Counter& c = counters_.at(key);
      if (c.next >= kLimit) throw SequenceExhaustedError();
      if (c.next < c.durable) {
        const std::uint32_t n = c.next++;
        // With a reserve of 64 and a durable mark of 64, handing out 31 leaves 32 numbers, half a
        // block, and the write of 128 begins.
        if (!c.writing && c.durable < kLimit && c.durable - c.next <= reserve_ / 2) {
          StartWriteLocked(key, c, std::min(c.durable + reserve_, kLimit));
        }
        co_return n;
      }
      ++waits_;
      wait = c.writing ? *c.writing : StartWriteLocked(key, c, std::min(c.next + reserve_, kLimit));
    }
    // A failed write throws here, out of Next. After success the loop checks again, since other
    // waiters may have used the new block.
    co_await wait.Wait();
  }
}

}  // namespace lumora::mesh
