// The base of the light and group view models: every notification goes through the UiNotify
// rule, so a front end can have them delivered on its own thread.
#pragma once

#include <array>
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

#include "engine/base/runtime/event.h"
#include "engine/core/model/ui_notify.h"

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

  // The names the view models raise, each with a bit of the followed mask: asking whether one of
  // them is followed on every change of a light reads a word, not every follower's names.
  static constexpr std::array<std::string_view, 14> kRaisedNames{
      "IsOn",         "PowerState",    "Name",         "Size",        "Colour",
      "Shapes",       "SelectedShape", "Brightness",   "IsHdrActive", "Temperature",
      "Availability", "Tone",          "SupportsTone", "MembersLabel"};
  // A name with its bit found once, where it is written; -1 for a name outside the table.
  struct Raised {
    std::string_view name;
    int bit = -1;
    constexpr explicit Raised(std::string_view n) : name(n) {
      for (std::size_t i = 0; i < kRaisedNames.size(); ++i) {
        if (kRaisedNames[i] == n) bit = static_cast<int>(i);
      }
    }
  };

 protected:
  // Outlives the view model while a handler or a dispatched action still holds it. Starts on a
  // cache line, so that a change nobody hears reads that one line.
  struct alignas(64) Notifier {
    // The union of the followers' bits, stored after each list; read first on every change, so it
    // sits beside the event's count.
    std::atomic<std::uint32_t> followed_mask{0};
    Event<std::string> changed;
    Event<std::string> followed;  // each follower's handler passes over what it does not follow
    UiDispatcher dispatcher;
    static void Raise(const std::shared_ptr<Notifier>& self, const Raised& property);
    static void Raise(const std::shared_ptr<Notifier>& self, std::string_view property) {
      Raise(self, Raised(property));
    }

    // Whether a change of the property reaches any subscriber.
    bool Observed(const Raised& property) const;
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
