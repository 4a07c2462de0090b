/*
 * Subscribes to the scan's changes and posts the registered function pointer to the strand,
 * reading it before the post and again when the call runs, so clearing it also silences calls
 * already queued.
 */
#include "engine/native/capi/subnet_callback.h"

#include <boost/asio/post.hpp>

namespace lumora::capi {

SubnetCallback::SubnetCallback(facade::SubnetScan& scan, core::Executor strand)
    : strand_(std::move(strand)) {
  subscription_ = scan.Changed().Subscribe([slot = slot_, strand = strand_] {
    if (slot->callback.load() == nullptr) return;
    boost::asio::post(strand, [slot] {
      if (const Notify callback = slot->callback.load()) callback();
    });
  });
}

void SubnetCallback::Set(Notify callback) { slot_->callback.store(callback); }

}  // namespace lumora::capi
