/*
 * Turns a token's cancellation into work posted to a strand, and lets a reset disarm work already
 * posted through a flag both share.
 */
#include "engine/lights/kit/strand_cancel.h"

#include <boost/asio/post.hpp>

namespace lumora::lights::kit {

StrandCancel::StrandCancel(const core::CancellationToken& token, const core::Executor& strand,
                           std::weak_ptr<const void> owner, std::function<void()> cancel)
    : armed_(std::make_shared<bool>(true)) {
  registration_ = token.Register(
      [strand, owner = std::move(owner), armed = armed_, cancel = std::move(cancel)] {
        boost::asio::post(strand, [owner, armed, cancel] {
          if (!*armed) return;
          if (auto alive = owner.lock()) cancel();
        });
      });
}

void StrandCancel::Reset() {
  registration_.Reset();
  // The flag is null in a guard that was moved from, whose destructor still comes through here.
  if (armed_) *armed_ = false;
}

}  // namespace lumora::lights::kit
