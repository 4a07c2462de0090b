#include "engine/base/runtime/task_scope.h"

#include <boost/asio/bind_executor.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"

namespace lumora::core {
namespace {

// Runs a task's end where the task ended. A task ends on its own executor, where that end ran
// inline anyway; named as the end's executor, asio would also keep a second work-tracked copy
// of the task's executor, made on the starting thread and dispatched through at the end, which
// for a flow over a strand costs allocations on both threads. The task's own copy keeps its
// context's work counted until it ends.
struct EndsInline {
  template <class F>
  void execute(F&& f) const {
    std::forward<F>(f)();
  }
  [[maybe_unused]] friend bool operator==(const EndsInline&, const EndsInline&) noexcept {
    return true;
  }
  [[maybe_unused]] friend bool operator!=(const EndsInline&, const EndsInline&) noexcept {
    return false;
  }
};

}  // namespace

namespace detail {

struct TaskScopeState {
  std::mutex mu;
  std::size_t running = 0;
  bool disposing = false;
  std::string last_started;  // names the culprit when the scope dies too early
  CancellationSource source;
  Completion<void> ended;

  void TaskEnded() {
    bool all_ended = false;
    {
      std::lock_guard lock(mu);
      --running;
      all_ended = disposing && running == 0;
    }
    if (all_ended) ended.TrySetResult();
  }
};

}  // namespace detail

TaskScope::TaskScope(Executor executor)
    : executor_(std::move(executor)), state_(std::make_shared<detail::TaskScopeState>()) {}

TaskScope::~TaskScope() {
  std::size_t running = 0;
  std::string what;
  {
    std::lock_guard lock(state_->mu);
    running = state_->running;
    what = state_->last_started;
  }
  if (running == 0) return;
  std::fprintf(stderr, "TaskScope destroyed with %zu task(s) still running (last started: %s)\n",
               running, what.c_str());
  // Stop them at least: they may still be waiting on the token.
  state_->source.Cancel();
  if constexpr (kFailsLoudly) std::abort();
}

CancellationToken TaskScope::Token() const { return state_->source.Token(); }

bool TaskScope::Start(Task<void> task, std::string what) {
  return Start(executor_, std::move(task), std::move(what));
}

bool TaskScope::Start(const Executor& executor, Task<void> task, std::string what) {
  {
    std::lock_guard lock(state_->mu);
    if (state_->disposing) return false;
    ++state_->running;
    state_->last_started = what;
  }
  Spawn(executor, std::move(task),
        boost::asio::bind_executor(
            EndsInline{}, [state = state_, what = std::move(what)](std::exception_ptr error) {
              if (error) ReportUnhandledTask(what, error);
              state->TaskEnded();
            }));
  return true;
}

Task<void> TaskScope::DisposeAsync() {
  // The state, not this, is what the wait needs: the owner may be destroyed once it resumes.
  std::shared_ptr<detail::TaskScopeState> state = state_;
  bool all_ended = false;
  {
    std::lock_guard lock(state->mu);
    state->disposing = true;
    all_ended = state->running == 0;
  }
  state->source.Cancel();
  if (all_ended) state->ended.TrySetResult();
  co_await state->ended.Wait();
}

bool TaskScope::IsDisposing() const {
  std::lock_guard lock(state_->mu);
  return state_->disposing;
}

std::size_t TaskScope::Running() const {
  std::lock_guard lock(state_->mu);
  return state_->running;
}

}  // namespace lumora::core
