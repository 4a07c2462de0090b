// The base of the light and group view models: every notification goes through the UiNotify
// rule, so a front end can have them delivered on its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/model/ui_notify.h"
#include "engine/base/runtime/event.h"

namespace lumora::core {

class UiBoundViewModel {
 public:
  explicit UiBoundViewModel(UiDispatcher dispatcher = {});
  virtual ~UiBoundViewModel() = default;
  UiBoundViewModel(const UiBoundViewModel&) = delete;
  UiBoundViewModel& operator=(const UiBoundViewModel&) = delete;

  // Every property's change.
  Event<std::string>& PropertyChanged() { return notifier_->changed; }
  // Only the changes of `properties`, which must outlive the subscription; heard after
  // PropertyChanged's subscribers. While nobody subscribed to PropertyChanged, the changes that
  // no follower follows are not raised at all: a light's brightness that nobody shows.
  [[nodiscard]] Subscription FollowProperties(std::span<const std::string_view> properties,
                                              std::function<void(const std::string&)> handler);

 protected:
  // Outlives the view model while a handler or a dispatched action still holds it.
  struct Notifier {
    UiDispatcher dispatcher;
    Event<std::string> changed;
    Event<std::string> followed;  // each follower's handler passes over what it does not follow
    static void Raise(const std::shared_ptr<Notifier>& self, std::string_view property);

    // Whether a change of the property reaches any subscriber.
    bool Observed(std::string_view property) const;
    void RaiseNow(const std::string& property) const;

    struct Follower {
      std::uint64_t id = 0;
      std::span<const std::string_view> properties;
    };
    using Followers = std::vector<Follower>;
    // Read on every change without a lock: a follow or its end publishes a new list, and the
    // lists it replaced are kept until the notifier goes (a view is followed once or twice).
    std::atomic<const Followers*> followers{nullptr};
    std::mutex followers_mu;  // for the writers
    std::vector<std::unique_ptr<const Followers>> published;
    std::uint64_t next_follower = 0;
    void Publish(Followers next);
  };

  void OnPropertyChanged(std::string_view property) { Notifier::Raise(notifier_, property); }
  const std::shared_ptr<Notifier>& SharedNotifier() const { return notifier_; }

 private:
  std::shared_ptr<Notifier> notifier_;
};

}  // namespace lumora::core
