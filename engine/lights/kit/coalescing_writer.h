// The send loop every maker's light writer runs on: the maker keeps the newest requested value per
// quantity under the writer's lock and supplies one send step; this loop wakes on each request,
// runs the step until nothing is owed, and completes the idle wait. One loop per light keeps its
// writes in request order, and a dragged slider costs one send per completed send, never a queue
// of stale values.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/base/runtime/wake_signal.h"
#include "engine/core/links/failed_write.h"

namespace lumora::lights::kit {

class CoalescingWriter {
 public:
  // Resident: the loop runs from construction until disposal and sleeps on the wake signal.
  // On demand: a request after an idle spell starts the loop in the caller's flow (so a send may
  // begin on the calling thread) and it ends once the requests ran out.
  enum class Loop { kResident, kOnDemand };
  // When an on-demand loop starts: at once, or at the caller's StartSending().
  enum class Start { kNow, kLater };
  // After disposal began a request is dropped, or stored and never sent.
  enum class AfterDisposal { kDrop, kStore };

  struct Steps {
    // Under the lock: whether a value still waits to be sent.
    std::function<bool()> owed;
    // One pass over what is pending: the maker takes its values under the lock and sends them.
    // False ends the loop (the writer's own stop reached the send).
    std::function<core::Task<bool>(core::CancellationToken)> send;
  };

  struct Options {
    std::string name;  // names the loop in fault reports
    Loop loop = Loop::kResident;
    AfterDisposal after_disposal = AfterDisposal::kDrop;
  };

  // `mu` guards the maker's pending values and this writer's own state; it must outlive the
  // writer. Nothing runs before Begin(), so the maker may finish building first.
  CoalescingWriter(std::mutex& mu, core::Executor executor, Options options, Steps steps);
  ~CoalescingWriter();
  CoalescingWriter(const CoalescingWriter&) = delete;
  CoalescingWriter& operator=(const CoalescingWriter&) = delete;

  // Starts the resident loop (or, on demand, the task that holds the writer until disposal, so
  // an idle writer dropped undisposed is caught like a busy one).
  void Begin();

  // Runs `fill` under the lock and wakes the loop. Returns false when disposal began and the
  // request was dropped unrun (stored ones are filled but never sent).
  template <class Fill>
  bool Request(Fill&& fill, Start start = Start::kNow) {
    {
      std::lock_guard lock(mu_);
      if (stopping_.load()) {
        if (options_.after_disposal == AfterDisposal::kDrop) return false;
        fill();
        return true;
      }
      MarkBusyLocked();
      fill();
    }
    Wake(start);
    return true;
  }

  // Makes the loop look at the pending values again (a requeued send), as a request does.
  void Wake(Start start = Start::kNow);
  // Starts an on-demand loop for what was requested, unless it runs already.
  void StartSending();
  // Under the lock: a fresh idle wait, for a value a send step puts back.
  void MarkBusyLocked();

  // Completes once a pass ended with nothing owed.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {});
  core::Completion<> Idle() const;

  // Whether disposal began; safe under the lock.
  bool Stopping() const { return stopping_.load(); }
  core::CancellationToken Token() const { return scope_.Token(); }

  // Stops the loop after the send on the wire, if any, and waits for it; pending values are not
  // sent, and whoever waits for idle is let go.
  core::Task<void> DisposeAsync();

  // The result of one send: whether the writer's own stop ended it, or how it failed.
  struct Outcome {
    bool stopped = false;
    std::exception_ptr failure;
    bool Delivered() const { return !stopped && !failure; }
  };
  // Awaits `send`, sorting a cancellation by the writer's stop from every other failure.
  static core::Task<Outcome> Attempt(core::Task<void> send, core::CancellationToken stop);
  // The same for a send that answers: the answer when it was delivered.
  template <class T>
  struct Answer : Outcome {
    std::optional<T> value;
  };
  template <class T>
  static core::Task<Answer<T>> Attempt(core::Task<T> send, core::CancellationToken stop) {
    Answer<T> answer;
    static_cast<Outcome&>(answer) = co_await Attempt(Keep(std::move(send), answer.value), stop);
    co_return answer;
  }

  // Puts a failed send back for a later pass: for any failure but a cancellation, `put_back`
  // runs under the lock, and after the requeue pause on `clock` the loop wakes. The writer's
  // stop ends the pause with OperationCanceled, which ends the loop.
  template <class PutBack>
  core::Task<void> RequeueAsync(std::exception_ptr failure, PutBack put_back, core::IClock& clock,
                                core::CancellationToken stop) {
    co_await core::FailedWrite::RequeueAsync(
        failure,
        [&] {
          std::lock_guard lock(mu_);
          put_back();
        },
        [this] { Wake(); }, clock, std::move(stop));
  }

 private:
  template <class T>
  static core::Task<void> Keep(core::Task<T> send, std::optional<T>& answer) {
    answer = co_await std::move(send);
  }
  core::Task<void> Run();
  core::Task<void> HoldUntilDisposed();

  std::mutex& mu_;
  const Options options_;
  const Steps steps_;
  core::WakeSignal signal_;
  bool signaled_ = false;
  bool running_ = false;  // an on-demand loop is started and has not seen the requests run out
  std::atomic<bool> stopping_{false};
  core::Completion<> idle_;

  core::TaskScope scope_;  // last: the loop ends before anything it uses goes
};

}  // namespace lumora::lights::kit
