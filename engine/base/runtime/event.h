// A small thread-safe event. The subscriber list is taken under the lock and called outside it,
// on the raising thread, in subscription order. A subscriber removed during a raise may still
// receive that one raise.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace lumora::core {

// Unsubscribes when destroyed or reset. Safe to outlive the event.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> unsubscribe) : unsubscribe_(std::move(unsubscribe)) {}
  Subscription(Subscription&& o) noexcept : unsubscribe_(std::exchange(o.unsubscribe_, {})) {}
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      unsubscribe_ = std::exchange(o.unsubscribe_, {});
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }
  void Reset() {
    if (auto u = std::exchange(unsubscribe_, {})) u();
  }
  bool Active() const { return static_cast<bool>(unsubscribe_); }

 private:
  std::function<void()> unsubscribe_;
};

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(const Args&...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  [[nodiscard]] Subscription Subscribe(Handler h) {
    std::lock_guard lock(core_->mu);
    const std::uint64_t id = ++core_->next_id;
    auto next = std::make_shared<Slots>(*core_->slots);
    next->push_back({id, std::move(h)});
    core_->slots = std::move(next);
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
      if (auto c = weak.lock()) {
        std::lock_guard l(c->mu);
        auto next = std::make_shared<Slots>(*c->slots);
        std::erase_if(*next, [id](const Slot& s) { return s.id == id; });
        c->slots = std::move(next);
      }
    });
  }

  void Raise(const Args&... args) const {
    // The list is never changed in place: a raise holds the one it found, without copying it.
    std::shared_ptr<const Slots> slots;
    {
      std::lock_guard lock(core_->mu);
      slots = core_->slots;
    }
    for (const auto& s : *slots) s.fn(args...);
  }

  std::size_t SubscriberCount() const {
    std::lock_guard lock(core_->mu);
    return core_->slots->size();
  }

 private:
  struct Slot {
    std::uint64_t id;
    Handler fn;
  };
  using Slots = std::vector<Slot>;
  struct Core {
    mutable std::mutex mu;
    std::uint64_t next_id = 0;
    std::shared_ptr<const Slots> slots = std::make_shared<const Slots>();
  };
  std::shared_ptr<Core> core_;
};

}  // namespace lumora::core
