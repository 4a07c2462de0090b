// A value that one thread replaces and others read without waiting on the writer's work. The
// pointer swap sits under a small mutex: libstdc++'s std::atomic<std::shared_ptr> is not
// lock-free either, and a plain mutex is easier to check under TSan.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace lumora::core {

template <typename T>
class SnapshotHolder {
 public:
  using Ptr = std::shared_ptr<const T>;

  SnapshotHolder() = default;
  explicit SnapshotHolder(Ptr initial) : value_(std::move(initial)) {}
  SnapshotHolder(const SnapshotHolder&) = delete;
  SnapshotHolder& operator=(const SnapshotHolder&) = delete;

  Ptr Load() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  void Store(Ptr next) { Exchange(std::move(next)); }

  // The previous value is handed back, so that its destructor runs outside the lock (it may be
  // the last owner of something large, or read this holder itself).
  Ptr Exchange(Ptr next) {
    {
      std::lock_guard lock(mutex_);
      value_.swap(next);
    }
    return next;
  }

  void Reset() { Exchange(nullptr); }

 private:
  mutable std::mutex mutex_;
  Ptr value_{};
};

}  // namespace lumora::core
