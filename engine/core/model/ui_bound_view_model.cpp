/*
 * Delivers property changes to two audiences: subscribers of every change, and followers of a
 * fixed set of names. A raise first asks whether anybody would hear the name and stops there if
 * not; otherwise it runs at once or goes to the dispatcher as one action for both audiences.
 * Follows and their ends build a new follower list under a mutex and publish it atomically, so
 * raises read without a lock. The state sits in a shared notifier, which a queued action keeps
 * alive.
 */
#include "engine/core/model/ui_bound_view_model.h"

#include <algorithm>

namespace lumora::core {
namespace {

bool Contains(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

UiBoundViewModel::UiBoundViewModel(UiDispatcher dispatcher)
    : notifier_(std::make_shared<Notifier>()) {
  notifier_->dispatcher = std::move(dispatcher);
}

Subscription UiBoundViewModel::FollowProperties(std::span<const std::string_view> properties,
                                                std::function<void(const std::string&)> handler) {
  // Subscribed before its properties are published: once this returns, their changes reach it.
  Subscription subscribed = notifier_->followed.Subscribe(
      [properties, handler = std::move(handler)](const std::string& property) {
        // The followed event carries the names of all followers, so each handler has to filter for
        // its own.
        if (Contains(properties, property)) handler(property);
      });
  std::uint64_t id = 0;
  {
    std::lock_guard lock(notifier_->followers_mu);
    id = ++notifier_->next_follower;
    // Relaxed order is enough here because lists are published only under the mutex held now.
    const Notifier::Followers* current = notifier_->followers.load(std::memory_order_relaxed);
    Notifier::Followers next = current ? *current : Notifier::Followers{};
    next.push_back({id, properties});
    notifier_->Publish(std::move(next));
  }
  // A weak pointer keeps a subscription that outlives the view model from holding the notifier
  // alive.
  std::weak_ptr<Notifier> weak = notifier_;
  // Behind a shared pointer, copies of the closure below refer to one and the same inner
  // subscription.
  auto shared = std::make_shared<Subscription>(std::move(subscribed));
  return Subscription([weak, id, shared] {
    if (auto n = weak.lock()) {
      std::lock_guard lock(n->followers_mu);
      // The pointer cannot be null here, since the follow that made this subscription published a
      // list first.
      Notifier::Followers next = *n->followers.load(std::memory_order_relaxed);
      std::erase_if(next, [id](const Notifier::Follower& f) { return f.id == id; });
      n->Publish(std::move(next));
    }
    // This runs even when the notifier is gone, as it lies outside the weak pointer's branch.
    shared->Reset();
  });
}

void UiBoundViewModel::Notifier::RaiseNow(const std::string& property) const {
  changed.Raise(property);
  followed.Raise(property);
}

void UiBoundViewModel::Notifier::Publish(Followers next) {
  std::uint32_t mask = 0;
  for (const Follower& f : next) {
    for (std::string_view name : f.properties) {
      // Following "PowerState" and "Name" sets bits 1 and 2, a mask of 6. Names outside the table
      // have no bit and are found by the list walk in Observed.
      if (const int bit = Raised(name).bit; bit >= 0) mask |= std::uint32_t{1} << bit;
    }
  }
  // The old lists stay in this vector, so a raise still walking one of them keeps a valid pointer.
  published.push_back(std::make_unique<const Followers>(std::move(next)));
  followers.store(published.back().get(), std::memory_order_release);
  followed_mask.store(mask, std::memory_order_release);
}

bool UiBoundViewModel::Notifier::Observed(const Raised& property) const {
  if (property.bit >= 0) {
    return ((followed_mask.load(std::memory_order_acquire) >> property.bit) & 1U) != 0 ||
           changed.SubscriberCount() > 0;
  }
  if (changed.SubscriberCount() > 0) return true;
  if (const Followers* list = followers.load(std::memory_order_acquire)) {
    for (const Follower& f : *list) {
      if (Contains(f.properties, property.name)) return true;
    }
  }
  return false;
}

void UiBoundViewModel::Notifier::Raise(const std::shared_ptr<Notifier>& self,
                                       const Raised& property) {
  // Checked before the name is copied or an action built, so an unheard change costs no
  // allocation.
  if (!self->Observed(property)) return;
  if (!self->dispatcher) {
    self->RaiseNow(std::string(property.name));
    return;
  }
  // The action owns the notifier and a copy of the name, because it may run after the view model
  // and the caller's string are gone.
  UiNotify::Raise(self->dispatcher,
                  [self, property = std::string(property.name)] { self->RaiseNow(property); });
}

}  // namespace lumora::core
