// Owns the tasks an object starts. DisposeAsync cancels them and waits until every one has ended;
// destroying a scope whose tasks still run is a lifetime fault and fails loudly in debug and
// sanitizer builds (a loop would outlive the object it runs on).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

#if !defined(NDEBUG)
#define LUMORA_SCOPE_FAILS_LOUDLY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define LUMORA_SCOPE_FAILS_LOUDLY 1
#endif
#endif

namespace lumora::core {

namespace detail {
struct TaskScopeState;
}

class TaskScope {
 public:
  // Whether a scope destroyed with tasks running aborts the process (debug and sanitizer
  // builds); otherwise it only reports them and cancels its token.
#ifdef LUMORA_SCOPE_FAILS_LOUDLY
  static constexpr bool kFailsLoudly = true;
#else
  static constexpr bool kFailsLoudly = false;
#endif

  // `executor` is where Start runs tasks unless told otherwise.
  explicit TaskScope(Executor executor);
  ~TaskScope();
  TaskScope(const TaskScope&) = delete;
  TaskScope& operator=(const TaskScope&) = delete;

  // Cancelled when disposal begins; tasks of the scope stop on it.
  CancellationToken Token() const;

  // Starts `task` in the current flow. A failure other than cancellation is reported with `what`
  // naming the task. After disposal began nothing starts: the task is dropped unrun and the
  // answer is false.
  bool Start(Task<void> task, std::string what);
  bool Start(const Executor& executor, Task<void> task, std::string what);

  // Cancels the token and waits until every started task has ended. Every call waits for the
  // same end; it never throws.
  Task<void> DisposeAsync();

  bool IsDisposing() const;
  std::size_t Running() const;
  const Executor& GetExecutor() const { return executor_; }

 private:
  Executor executor_;
  std::shared_ptr<detail::TaskScopeState> state_;
};

#undef LUMORA_SCOPE_FAILS_LOUDLY

}  // namespace lumora::core
