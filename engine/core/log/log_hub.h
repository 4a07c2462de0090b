// The log's core: a bounded queue that callers enter without waiting, one writer thread that
// hands batches to the sinks, the flush protocol, and a ring of the last entries of level Info
// and above for error reports and feedback.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log/log_entry.h"
#include "engine/core/log/log_sink.h"
#include "engine/core/log/spin_lock.h"
#include "engine/base/runtime/clock.h"

namespace lumora::core {

class LogHub {
 public:
  static constexpr std::size_t kQueueCapacity = 8192;
  static constexpr std::size_t kRecentCapacity = 100;
  static constexpr std::size_t kMaxBatch = 256;
  static constexpr std::size_t kMaxMessageChars = 65536;
  // The kernel keeps 15 characters of a thread name; tools show "Lumora log writ".
  static constexpr const char* kWriterThreadName = "Lumora log writer";

  // Starts the writer thread. `clock` stamps entries and paces the writer's periodic flush.
  explicit LogHub(IClock& clock);
  ~LogHub();
  LogHub(const LogHub&) = delete;
  LogHub& operator=(const LogHub&) = delete;

  void AddSink(std::shared_ptr<ILogSink> sink);
  // Never waits for the sinks, a full queue or another writing thread; dropped silently when
  // called on the writer thread.
  void Write(LogLevel level, std::string message);
  // True when everything queued before the call reached the sinks (and was flushed) in time;
  // false at once on the writer thread.
  bool Flush(Duration timeout);
  // The ring entries recorded after `mark`, oldest first.
  std::vector<LogEntry> Recent(std::uint64_t mark) const;
  std::uint64_t RecentMark() const;
  // Closes the queue and gives the writer up to 1 second to drain it.
  void Dispose();

 private:
  // One slot of the bounded queue. Its sequence number says whose turn it is: equal to a
  // position, the slot is free for the caller that claims that position; one past it, the slot
  // holds that position's entry for the writer.
  struct alignas(64) Cell {
    std::atomic<std::uint64_t> sequence{0};
    LogEntry entry;
  };
  struct alignas(64) RingSlot {
    mutable SpinLock lock;
    std::uint64_t mark = 0;  // the recent mark that recorded this entry
    LogEntry entry;
  };

  bool TryEnqueue(LogEntry&& entry);
  bool TryDequeue(LogEntry& entry);
  bool QueueHasEntry() const;
  // The next entry, sleeping while the queue is empty; false once it is closed and drained.
  bool WaitForEntry(LogEntry& entry);
  void WakeWriter();
  void Run();
  std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> Sinks() const;

  IClock& clock_;

  // Callers claim queue positions with one compare-and-swap and never wait for each other, so
  // a caller descheduled mid-write delays no other caller. The enqueue position is also the count
  // of entries queued so far.
  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::uint64_t> enqueue_position_{0};
  alignas(64) std::uint64_t dequeue_position_ = 0;  // writer thread only
  alignas(64) std::atomic<std::uint64_t> recent_mark_{0};
  // Spread over cache lines by thread so that callers dropping at once do not contend on one.
  struct alignas(64) DropShard {
    std::atomic<std::uint64_t> count{0};
  };
  static constexpr std::size_t kDropShards = 16;
  DropShard dropped_[kDropShards];
  std::atomic<std::int32_t> flush_waiters_{0};
  std::atomic<bool> closed_{false};
  std::atomic<bool> writer_sleeping_{false};
  std::atomic<std::uint32_t> wake_{0};

  std::unique_ptr<RingSlot[]> ring_;

  std::mutex flush_mutex_;
  std::condition_variable flush_cv_;
  std::uint64_t written_ = 0;
  bool writer_done_ = false;

  mutable std::mutex sink_mutex_;
  std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> sinks_;

  std::thread writer_;
};

}  // namespace lumora::core
