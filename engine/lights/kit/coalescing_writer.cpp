#include "engine/lights/kit/coalescing_writer.h"

#include <optional>
#include <utility>

#include "engine/base/runtime/stage_trace.h"

namespace lumora::lights::kit {

CoalescingWriter::CoalescingWriter(std::mutex& mu, core::Executor executor, Options options,
                                   Steps steps)
    : mu_(mu), options_(std::move(options)), steps_(std::move(steps)), scope_(std::move(executor)) {
  idle_.TrySetResult();
}

CoalescingWriter::~CoalescingWriter() = default;

void CoalescingWriter::Begin() {
  if (options_.loop == Loop::kResident) {
    scope_.Start(Run(), options_.name);
  } else {
    scope_.Start(HoldUntilDisposed(), options_.name);
  }
}

core::Task<void> CoalescingWriter::HoldUntilDisposed() {
  const core::Completion<> never;
  try {
    co_await never.Wait(scope_.Token());
  } catch (const core::OperationCanceled&) {
  }
}

void CoalescingWriter::Wake(Start start) {
  bool release = false;
  {
    std::lock_guard lock(mu_);
    release = !std::exchange(signaled_, true);
  }
  if (options_.loop == Loop::kResident) {
    // Only the first wake of a pass counts, so a burst of requests costs one pass, not many.
    if (release) signal_.Release();
  } else if (start == Start::kNow) {
    StartSending();
  }
}

void CoalescingWriter::StartSending() {
  if (options_.loop == Loop::kResident) return;
  {
    std::lock_guard lock(mu_);
    if (running_ || !signaled_) return;
    running_ = true;
  }
  // Started in the caller's flow: with the loop's strand free the first send goes out before
  // this returns, without waking another thread.
  if (!scope_.Start(Run(), options_.name)) {
    std::lock_guard lock(mu_);
    running_ = false;  // disposal began: what is stored is never sent
  }
}

void CoalescingWriter::MarkBusyLocked() {
  if (idle_.IsCompleted()) idle_ = core::Completion<>();
}

core::Completion<> CoalescingWriter::Idle() const {
  std::lock_guard lock(mu_);
  return idle_;
}

core::Task<void> CoalescingWriter::WaitForIdleAsync(core::CancellationToken token) {
  const core::Completion<> idle = Idle();
  co_await idle.Wait(token);
}

core::Task<void> CoalescingWriter::Run() {
  const core::CancellationToken stop = scope_.Token();
  const bool resident = options_.loop == Loop::kResident;
  for (;;) {
    if (resident) {
      try {
        co_await signal_.WaitAsync(stop);
      } catch (const core::OperationCanceled&) {
        co_return;
      }
    }
    {
      std::lock_guard lock(mu_);
      // On demand the loop ends once the requests ran out; the next request starts another.
      if (!resident && (!signaled_ || stop.IsCancellationRequested())) {
        running_ = false;
        co_return;
      }
      signaled_ = false;
    }
    LUMORA_TRACE_STAGE(kWriterWake);
    const bool go_on = co_await steps_.send(stop);
    if (!go_on) {
      std::lock_guard lock(mu_);
      running_ = false;
      co_return;
    }
    // Copied out only when owed nothing: a default Completion would be a state made per pass.
    std::optional<core::Completion<>> idle;
    {
      std::lock_guard lock(mu_);
      if (!steps_.owed()) idle = idle_;
    }
    if (idle) idle->TrySetResult();
  }
}

core::Task<void> CoalescingWriter::DisposeAsync() {
  stopping_ = true;
  co_await scope_.DisposeAsync();
  // Nothing is sent any more: whoever waits for idle is let go.
  Idle().TrySetResult();
}

core::Task<CoalescingWriter::Outcome> CoalescingWriter::Attempt(core::Task<void> send,
                                                                core::CancellationToken stop) {
  Outcome outcome;
  try {
    co_await std::move(send);
  } catch (const core::OperationCanceled&) {
    if (stop.IsCancellationRequested()) {
      outcome.stopped = true;
    } else {
      outcome.failure = std::current_exception();
    }
  } catch (...) {
    outcome.failure = std::current_exception();
  }
  co_return outcome;
}

}  // namespace lumora::lights::kit
