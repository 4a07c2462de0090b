#include "engine/native/capi/pairing_callbacks.h"

#include <boost/asio/post.hpp>
#include <utility>

namespace lumora::capi {

PairingCallbacks::PairingCallbacks(facade::PairingRegistry& registry, core::Executor strand)
    : registry_(registry), strand_(std::move(strand)) {}

void PairingCallbacks::Set(std::string_view family, Notify callback) {
  std::lock_guard lock(mu_);
  auto it = slots_.find(family);
  if (it == slots_.end()) {
    auto slot = std::make_shared<Slot>();
    // Subscribed once, before the slot is filled: a change is announced only while a callback
    // is registered.
    subscriptions_.push_back(registry_.Changed(family).Subscribe([slot, strand = strand_] {
      if (slot->callback.load(std::memory_order_acquire) == nullptr) return;
      boost::asio::post(strand, [slot] {
        // Read afresh: a callback switched off meanwhile hears nothing more.
        if (const Notify fn = slot->callback.load(std::memory_order_acquire)) fn();
      });
    }));
    it = slots_.emplace(std::string(family), std::move(slot)).first;
  }
  it->second->callback.store(callback, std::memory_order_release);
}

void PairingCallbacks::NotifyNow(std::string_view family) {
  Notify fn = nullptr;
  {
    std::lock_guard lock(mu_);
    if (auto it = slots_.find(family); it != slots_.end()) {
      fn = it->second->callback.load(std::memory_order_acquire);
    }
  }
  if (fn) fn();
}

}  // namespace lumora::capi
