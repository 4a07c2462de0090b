#include "engine/core/log/log_hub.h"

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace lumora::core {
namespace {

thread_local bool t_on_writer_thread = false;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Cuts a runaway message after kMaxMessageChars characters (code points, never inside one).
void Truncate(std::string& message) {
  if (message.size() <= LogHub::kMaxMessageChars) return;
  std::size_t chars = 0;
  std::size_t cut = std::string::npos;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (IsContinuationByte(message[i])) continue;
    if (chars == LogHub::kMaxMessageChars) cut = i;
    ++chars;
  }
  if (cut == std::string::npos) return;
  const std::size_t removed = chars - LogHub::kMaxMessageChars;
  message.resize(cut);
  message += fmt::format("\u2026 [truncated {} chars]", removed);
}

}  // namespace

LogHub::LogHub(IClock& clock)
    : clock_(clock),
      ring_(kRecentCapacity),
      sinks_(std::make_shared<const std::vector<std::shared_ptr<ILogSink>>>()) {
  incoming_.reserve(kQueueCapacity);
  backlog_.reserve(kQueueCapacity);
  writer_ = std::thread([this] { Run(); });
  std::string name(kWriterThreadName);
  name.resize(std::min<std::size_t>(name.size(), 15));
  pthread_setname_np(writer_.native_handle(), name.c_str());
}

LogHub::~LogHub() {
  Dispose();
  // A writer stuck in a sink past Dispose's second must still not outlive the hub.
  if (writer_.joinable()) writer_.join();
}

void LogHub::AddSink(std::shared_ptr<ILogSink> sink) {
  if (!sink) return;
  std::lock_guard lock(sink_mutex_);
  auto next = std::make_shared<std::vector<std::shared_ptr<ILogSink>>>(*sinks_);
  next->push_back(std::move(sink));
  sinks_ = std::move(next);
}

std::shared_ptr<const std::vector<std::shared_ptr<ILogSink>>> LogHub::Sinks() const {
  std::lock_guard lock(sink_mutex_);
  return sinks_;
}

void LogHub::Write(LogLevel level, std::string message) {
  if (t_on_writer_thread) return;
  Truncate(message);
  LogEntry entry{clock_.WallNow(), level, CurrentLogThreadId(), std::move(message)};
  // The ring's copy is made before taking the lock, and the entry it replaces is freed after.
  LogEntry ring_copy;
  if (level > LogLevel::kDebug) ring_copy = entry;
  bool wake = false;
  {
    std::lock_guard lock(ring_mutex_);
    if (level > LogLevel::kDebug) {
      std::swap(ring_[ring_next_], ring_copy);
      ring_next_ = (ring_next_ + 1) % kRecentCapacity;
      ring_filled_ = std::min(ring_filled_ + 1, kRecentCapacity);
      ++recent_mark_;
    }
    if (closed_) return;
    if (pending_ == kQueueCapacity) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    incoming_.push_back(std::move(entry));
    ++pending_;
    ++queued_;
    wake = writer_waiting_;
    writer_waiting_ = false;
  }
  if (wake) Wake();
}

bool LogHub::Flush(Duration timeout) {
  if (t_on_writer_thread) return false;
  std::uint64_t target;
  {
    std::lock_guard lock(ring_mutex_);
    target = queued_;
  }
  // A writer asleep on an empty queue has already flushed everything it took.
  flush_waiters_.fetch_add(1);
  bool reached;
  {
    std::unique_lock lock(flush_mutex_);
    const auto done = [&] { return written_ >= target || writer_done_; };
    if (timeout >= std::chrono::hours(24 * 365)) {
      flush_cv_.wait(lock, done);
    } else {
      flush_cv_.wait_for(lock, std::max(timeout, Duration::zero()), done);
    }
    reached = written_ >= target;
  }
  flush_waiters_.fetch_sub(1);
  return reached;
}

std::vector<LogEntry> LogHub::Recent(std::uint64_t mark) const {
  std::lock_guard lock(ring_mutex_);
  const std::uint64_t ahead = recent_mark_ > mark ? recent_mark_ - mark : 0;
  const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(ahead, ring_filled_));
  std::vector<LogEntry> out;
  out.reserve(k);
  const std::size_t first = (ring_next_ + kRecentCapacity - k) % kRecentCapacity;
  for (std::size_t i = 0; i < k; ++i) out.push_back(ring_[(first + i) % kRecentCapacity]);
  return out;
}

std::uint64_t LogHub::RecentMark() const {
  std::lock_guard lock(ring_mutex_);
  return recent_mark_;
}

void LogHub::Dispose() {
  {
    std::lock_guard lock(ring_mutex_);
    if (closed_) return;
    closed_ = true;
  }
  Wake();
  std::unique_lock lock(flush_mutex_);
  if (flush_cv_.wait_for(lock, std::chrono::seconds(1), [&] { return writer_done_; })) {
    lock.unlock();
    writer_.join();
  }
}

void LogHub::Wake() {
  wake_.fetch_add(1);
  wake_.notify_one();
}

void LogHub::Run() {
  t_on_writer_thread = true;
  std::vector<LogEntry> batch;
  batch.reserve(kMaxBatch + 1);
  std::uint64_t taken_total = 0;
  TimePoint last_flush = clock_.Now();
  for (;;) {
    if (backlog_next_ == backlog_.size()) {
      backlog_.clear();
      backlog_next_ = 0;
      bool closed = false;
      for (;;) {
        std::uint32_t seen;
        {
          std::lock_guard lock(ring_mutex_);
          if (!incoming_.empty()) {
            incoming_.swap(backlog_);
            writer_waiting_ = false;
            break;
          }
          if (closed_) {
            closed = true;
            break;
          }
          writer_waiting_ = true;
          seen = wake_.load();
        }
        wake_.wait(seen);
      }
      if (closed) break;  // closed and drained
    }
    const std::size_t take = std::min(kMaxBatch, backlog_.size() - backlog_next_);
    for (std::size_t i = 0; i < take; ++i) batch.push_back(std::move(backlog_[backlog_next_ + i]));
    backlog_next_ += take;
    std::size_t still_waiting;
    {
      std::lock_guard lock(ring_mutex_);
      pending_ -= take;
      still_waiting = pending_;
    }
    taken_total += batch.size();

    const std::uint64_t dropped = dropped_.exchange(0);
    if (dropped > 0) {
      batch.push_back(
          LogEntry{clock_.WallNow(), LogLevel::kWarning, CurrentLogThreadId(),
                   fmt::format("[log] dropped {} lines; the log queue was full", dropped)});
    }

    const TimePoint now = clock_.Now();
    bool flush = still_waiting == 0 || flush_waiters_.load() > 0;
    if (!flush && now - last_flush > std::chrono::milliseconds(999)) flush = true;
    if (flush) last_flush = now;

    const auto sinks = Sinks();
    for (const auto& sink : *sinks) {
      try {
        sink->Write(batch);
        if (flush) sink->Flush();
      } catch (const std::exception& e) {
        // The log cannot log its own sinks; standard error is the last place left to say it.
        std::fprintf(stderr, "[log] a log sink failed: %s\n", e.what());
      }
    }
    batch.clear();
    if (flush) {
      std::lock_guard lock(flush_mutex_);
      written_ = taken_total;
      flush_cv_.notify_all();
    }
  }
  std::lock_guard lock(flush_mutex_);
  writer_done_ = true;
  flush_cv_.notify_all();
}

}  // namespace lumora::core
