/*
 * Admits one run and turns requests to stop into cancellations of stored sources. Begin sets up
 * the run's flag, linked source and completion; the owner later calls End and sets the completion
 * it gets back, which resumes tasks waiting in CancelAsync. Holds and cycles are registered by
 * their callers and share the run's cancel path: copy the source under the mutex, cancel the copy
 * after it. The lights' lock is separate state, which Begin and End neither take nor free.
 */
#include "engine/looks/control/operation_gate.h"

#include <utility>

namespace lumora::looks {

std::optional<core::CancellationToken> OperationGate::Begin(
    const core::CancellationToken& cancellation) {
  std::lock_guard lock(mu_);
  if (running_) return std::nullopt;
  running_ = true;
  lost_light_.reset();
  // A new source for each run, so the cancellation of the last run does not reach this one.
  run_ = core::CancellationSource::Linked({cancellation});
  completion_.emplace();
  return run_->Token();
}

core::Completion<> OperationGate::End() {
  std::lock_guard lock(mu_);
  // Copied out before the reset below. With no run under way the caller gets a fresh completion
  // that no CancelAsync waits on.
  core::Completion<> completion = completion_.value_or(core::Completion<>{});
  run_.reset();
  completion_.reset();
  running_ = false;
  return completion;
}

core::Task<void> OperationGate::CancelAsync() {
  Source run;
  std::optional<core::Completion<>> completion;
  {
    std::lock_guard lock(mu_);
    // Source and completion are copied in one locked step so that both belong to the same run.
    // Taken separately, an End and a Begin in between could cancel one run and wait for the next.
    run = run_;
    completion = completion_;
  }
  Cancel(run);
  if (completion) co_await completion->Wait();
}

void OperationGate::CancelRun() { Cancel(Copy(&OperationGate::run_)); }

core::Task<OperationGate::Lease> OperationGate::AcquireAsync(core::CancellationToken token) {
  return lock_.AcquireAsync(std::move(token));
}

std::optional<OperationGate::Lease> OperationGate::TryAcquire() { return lock_.TryAcquire(); }

void OperationGate::LoseLight(const std::string& name) {
  std::optional<core::CancellationSource> run;
  {
    std::lock_guard lock(mu_);
    // Stored before the cancel below, so a callback of the cancelled run already finds the name.
    lost_light_ = name;
    run = run_;
  }
  Cancel(run);
}

std::optional<std::string> OperationGate::LostLight() const {
  std::lock_guard lock(mu_);
  return lost_light_;
}

void OperationGate::SetHold(const core::CancellationSource& hold) {
  std::lock_guard lock(mu_);
  hold_ = hold;
}

void OperationGate::ClearHold() {
  std::lock_guard lock(mu_);
  hold_.reset();
}

bool OperationGate::HoldActive() const {
  std::lock_guard lock(mu_);
  return hold_ && !hold_->IsCancellationRequested();
}

void OperationGate::CancelHold() { Cancel(Copy(&OperationGate::hold_)); }

void OperationGate::SetCycle(const core::CancellationSource& cycle) {
  std::lock_guard lock(mu_);
  cycle_ = cycle;
}

void OperationGate::ClearCycle() {
  std::lock_guard lock(mu_);
  cycle_.reset();
}

void OperationGate::CancelRunAndCycle() {
  CancelBoth(&OperationGate::run_, &OperationGate::cycle_);
}

void OperationGate::CancelRunAndHold() { CancelBoth(&OperationGate::run_, &OperationGate::hold_); }

bool OperationGate::Idle() const {
  std::lock_guard lock(mu_);
  // A hold between two cycles counts as idle, since hold_ is not asked.
  return !running_ && !cycle_;
}

OperationGate::Source OperationGate::Copy(Source OperationGate::*source) const {
  std::lock_guard lock(mu_);
  return this->*source;
}

void OperationGate::CancelBoth(Source OperationGate::*first, Source OperationGate::*second) {
  Source a, b;
  {
    std::lock_guard lock(mu_);
    a = this->*first;
    b = this->*second;
  }
  Cancel(a);
  Cancel(b);
}

void OperationGate::Cancel(const Source& source) {
  if (source) source->Cancel();
}

}  // namespace lumora::looks
