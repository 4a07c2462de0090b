// A caller's cancellation carried to a socket that lives on a strand: when the token fires, the
// socket's pending operations are cancelled on the strand, unless the guard was reset there first.
// Reset on the strand once the operation ended, a cancellation that reaches the strand late
// cancels nothing, not the next operation. The owner is held weakly: one already gone is left
// alone.
#pragma once

#include <boost/system/error_code.hpp>
#include <functional>
#include <memory>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/task.h"

namespace lumora::lights::kit {

class StrandCancel {
 public:
  // Runs `cancel` on `strand` when `token` fires, while the guard is armed and `owner` lives.
  StrandCancel(const core::CancellationToken& token, const core::Executor& strand,
               std::weak_ptr<const void> owner, std::function<void()> cancel);
  StrandCancel(StrandCancel&&) = default;
  StrandCancel& operator=(StrandCancel&&) = default;
  ~StrandCancel() { Reset(); }

  // On the strand.
  void Reset();

 private:
  core::CancellationRegistration registration_;
  std::shared_ptr<bool> armed_;  // written and read on the strand only
};

// The guard that cancels `socket`, a member of `owner`.
template <class Socket>
StrandCancel CancelSocketOn(const core::CancellationToken& token, const core::Executor& strand,
                            std::weak_ptr<const void> owner, Socket& socket) {
  return StrandCancel(token, strand, std::move(owner), [&socket] {
    boost::system::error_code ec;
    socket.cancel(ec);
  });
}

}  // namespace lumora::lights::kit
