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

namespace lumora::core {

namespace detail {
struct TaskScopeState;
}

class TaskScope {
 public:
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

}  // namespace lumora::core
