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
#include "engine/core/runtime/clock.h"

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
  explicit LogHub(IClock& clock = SystemClock::Instance());
  ~LogHub();
  LogHub(const LogHub&) = delete;
  LogHub& operator=(const LogHub&) = delete;

  void AddSink(std::shared_ptr<ILogSink> sink);
  // Never waits for the sinks or a full queue; dropped silently when called on the writer thread.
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
  void Run();
  void Wake();
  std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> Sinks() const;

  IClock& clock_;

  // The ring lock is held only for a few moves and copies: a spin lock keeps callers off the
  // kernel when several threads log at once.
  mutable SpinLock ring_mutex_;  // also guards the queue and the queued counter
  // The queue: callers append to `incoming_`; the writer swaps it for its empty backlog and
  // takes batches from there. `pending_` counts both, and is what the bound applies to.
  std::vector<LogEntry> incoming_;
  std::vector<LogEntry> backlog_;  // writer thread only
  std::size_t backlog_next_ = 0;   // writer thread only
  std::size_t pending_ = 0;
  bool closed_ = false;
  bool writer_waiting_ = false;
  std::atomic<std::uint32_t> wake_{0};
  std::vector<LogEntry> ring_;
  std::size_t ring_next_ = 0;
  std::size_t ring_filled_ = 0;
  std::uint64_t recent_mark_ = 0;
  std::uint64_t queued_ = 0;

  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::int32_t> flush_waiters_{0};

  std::mutex flush_mutex_;
  std::condition_variable flush_cv_;
  std::uint64_t written_ = 0;
  bool writer_done_ = false;

  mutable std::mutex sink_mutex_;
  std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> sinks_;

  std::thread writer_;
};

}  // namespace lumora::core
