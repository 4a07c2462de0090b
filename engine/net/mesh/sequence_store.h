// Mesh sequence numbers per key that are never reused, also across restarts: a mark in the
// settings covers every number handed out. Marks are written in blocks on the blocking pool, and
// the next block is reserved once half of the current one is used, so a steady stream of sends
// never waits for the disk. Numbers never pass 0xFFFFFF: a node would drop every reused number
// as a replay.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/settings/settings_service.h"

namespace lumora::mesh {

// Every 24-bit number of a key has been used.
class SequenceExhaustedError : public std::runtime_error {
 public:
  static constexpr const char* kText =
      "This light has used up its mesh sequence numbers. Pair it again.";
  SequenceExhaustedError() : std::runtime_error(kText) {}
};

class ISequenceStore {
 public:
  virtual ~ISequenceStore() = default;
  // The next number for `key`; SequenceExhaustedError after 0xFFFFFF.
  virtual core::Task<std::uint32_t> Next(std::string key) = 0;
};

class SettingsSequenceStore final : public ISequenceStore {
 public:
  // One past the last number a key may use.
  static constexpr std::uint32_t kLimit = 0x1000000;

  // `executor` runs the store's own writes; `blocking` is where the settings are written and
  // flushed. A reserve below 2 is taken as 1.
  SettingsSequenceStore(core::ISettingsService& settings, std::string key_prefix, int reserve,
                        core::Executor executor, core::Executor blocking);
  ~SettingsSequenceStore() override;

  core::Task<std::uint32_t> Next(std::string key) override;
  // Waits for the writes in flight.
  core::Task<void> DisposeAsync();

  std::uint32_t Reserve() const { return reserve_; }
  // How many calls of Next had to wait for a mark to be written.
  std::uint64_t Waits() const;

 private:
  struct Counter {
    std::uint32_t next = 0;     // the next number to hand out
    std::uint32_t durable = 0;  // every number below it is covered by a stored mark
    std::optional<core::Completion<>> writing;
  };

  // Reads the stored mark of a key not seen yet; afterwards memory is ahead of the settings.
  core::Task<void> LoadAsync(const std::string& key);
  core::Completion<> StartWriteLocked(const std::string& key, Counter& counter, std::uint32_t mark);
  core::Task<void> WriteMark(std::string key, std::uint32_t mark, core::Completion<> done);

  core::ISettingsService& settings_;
  const std::string prefix_;
  const std::uint32_t reserve_;
  const core::Executor blocking_;
  core::TaskScope scope_;

  mutable std::mutex mu_;
  std::map<std::string, Counter, std::less<>> counters_;
  std::uint64_t waits_ = 0;
};

}  // namespace lumora::mesh
