/*
 * Orders writes without a queue or worker: Append gives each link the old tail to wait on and a
 * completion of its own that the next link waits on, and waiters receive an earlier failure as a
 * value, not a throw.
 */
#include "engine/scenes/write_chain.h"

#include <stdexcept>

#include "engine/base/runtime/cancellation.h"
#include "engine/core/log/exception_text.h"

namespace lumora::scenes {

// After Done or Failed the Try call changes nothing, and a moved-from link has no own_ to cancel.
WriteChain::Link::~Link() {
  if (own_) own_->TrySetException(std::make_exception_ptr(core::OperationCanceled()));
}

core::Task<std::exception_ptr> WriteChain::Link::WaitPrevious() const {
  return FailureOf(previous_);
}

void WriteChain::Link::Done() {
  if (own_) own_->TrySetResult();
}

void WriteChain::Link::Failed(std::exception_ptr error) {
  if (own_) own_->TrySetException(std::move(error));
}

// The chain starts with a finished tail, so the first link does not wait.
WriteChain::WriteChain() { tail_.SetResult(); }

WriteChain::Link WriteChain::Append() {
  core::Completion<> own;
  // Reading and replacing the tail under one lock keeps two links from waiting on the same
  // predecessor and running together.
  std::lock_guard lock(mu_);
  Link link(tail_, own);
  tail_ = own;
  return link;
}

core::Completion<> WriteChain::Tail() const {
  std::lock_guard lock(mu_);
  return tail_;
}

core::Task<std::exception_ptr> FailureOf(core::Completion<> completion) {
  std::exception_ptr failure;
  try {
    co_await completion.Wait();
  } catch (...) {
    failure = std::current_exception();
  }
  co_return failure;
}

std::string FailureText(const std::exception_ptr& error) {
  return core::ExceptionText(error, {.Separator = " -- ",
                                     .NoError = "unknown -- no error",
                                     .Unknown = "unknown -- a non-standard exception"});
}

}  // namespace lumora::scenes
