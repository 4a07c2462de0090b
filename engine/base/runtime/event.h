// A small thread-safe event. The subscriber list is taken under the lock and called outside it,
// on the raising thread, in subscription order. A subscriber removed during a raise may still
// receive that one raise.
#pragma once

#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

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

// The list is never changed in place: a change builds a new one, and a raise keeps the one it
// found alive by a count of its own. The list is one block that starts on a cache line with its
// first handler, and a handler keeps its captures in its slot when they fit (the engine's capture
// a weak pointer and a word or two), so a raise of a light's change reads a line or two per
// subscriber instead of a control block, a vector and a heap object per handler.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(const Args&...)>;

  Event() : core_(std::make_shared<Core>()) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  template <class F>
    requires std::invocable<std::decay_t<F>&, const Args&...> &&
             std::copy_constructible<std::decay_t<F>>
  [[nodiscard]] Subscription Subscribe(F&& handler) {
    std::uint64_t id = 0;
    ListRef old;
    {
      std::lock_guard lock(core_->mu);
      id = ++core_->next_id;
      const SlotList* current = core_->list.get();
      const std::uint32_t count = current ? current->size : 0;
      ListRef next = SlotList::Make(count + 1);
      for (std::uint32_t i = 0; i < count; ++i) next->CopyIn(current->slots()[i]);
      next->EmplaceIn(id, std::forward<F>(handler));
      old = std::exchange(core_->list, std::move(next));
      core_->count.store(count + 1, std::memory_order_release);
    }
    // The old list is let go outside the lock: it may hold the last copy of a removed handler,
    // whose captures may reach this event again.
    old.reset();
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
      if (auto c = weak.lock()) c->Remove(id);
    });
  }

  void Raise(const Args&... args) const {
    // Nobody to call costs no lock: a subscription made before this raise was counted before it.
    if (core_->count.load(std::memory_order_acquire) == 0) return;
    ListRef list;
    {
      std::lock_guard lock(core_->mu);
      if (!core_->list) return;
      list = core_->list->Share();
    }
    // Only the list is touched from here on: a handler may end the event's owner.
    const Slot* slots = list->slots();
    for (std::uint32_t i = 0, n = list->size; i < n; ++i) slots[i].Call(args...);
  }

  // Read without the lock, so that a raiser may ask it on every change.
  std::size_t SubscriberCount() const { return core_->count.load(std::memory_order_acquire); }

 private:
  // One handler: the call, copy and destruction of its callable, which lives in the buffer when
  // it fits and on the heap (the buffer holding its address) when it does not.
  struct Ops {
    void (*call)(void* buffer, const Args&... args);
    void (*copy)(void* to, const void* from);
    void (*destroy)(void* buffer) noexcept;
  };
  static constexpr std::size_t kInline = 40;

  template <class D>
  static constexpr bool kFits = sizeof(D) <= kInline && alignof(D) <= alignof(std::uint64_t);

  template <class D>
  static constexpr Ops kOps = [] {
    if constexpr (kFits<D>) {
      return Ops{[](void* b, const Args&... args) { std::invoke(*static_cast<D*>(b), args...); },
                 [](void* to, const void* from) { ::new (to) D(*static_cast<const D*>(from)); },
                 [](void* b) noexcept { static_cast<D*>(b)->~D(); }};
    } else {
      return Ops{
          [](void* b, const Args&... args) { std::invoke(**static_cast<D**>(b), args...); },
          [](void* to, const void* from) {
            *static_cast<D**>(to) = new D(**static_cast<D* const*>(from));
          },
          [](void* b) noexcept { delete *static_cast<D**>(b); }};
    }
  }();

  struct Slot {
    const Ops* ops;
    alignas(std::uint64_t) mutable unsigned char buffer[kInline];
    std::uint64_t id;

    // The handler is called as std::function calls its target: as a non-const lvalue.
    void Call(const Args&... args) const { ops->call(buffer, args...); }
  };

  // A counted block: the header, then `capacity` slots of which the first `size` are built.
  class SlotList {
   public:
    struct Deleter {
      void operator()(SlotList* list) const noexcept { list->Release(); }
    };
    using Owner = std::unique_ptr<SlotList, Deleter>;

    static Owner Make(std::uint32_t capacity) {
      void* block = ::operator new(Bytes(capacity), kAlignment);
      return Owner(::new (block) SlotList());
    }

    Slot* slots() { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* slots() const { return reinterpret_cast<const Slot*>(this + 1); }

    // Another owner of the same list, for a raise.
    Owner Share() {
      refs_.fetch_add(1, std::memory_order_relaxed);
      return Owner(this);
    }

    void CopyIn(const Slot& from) {
      Slot& to = slots()[size];
      to.ops = from.ops;
      to.id = from.id;
      from.ops->copy(to.buffer, from.buffer);
      ++size;
    }

    template <class F>
    void EmplaceIn(std::uint64_t id, F&& handler) {
      using D = std::decay_t<F>;
      Slot& to = slots()[size];
      to.ops = &kOps<D>;
      to.id = id;
      if constexpr (kFits<D>) {
        ::new (static_cast<void*>(to.buffer)) D(std::forward<F>(handler));
      } else {
        *reinterpret_cast<D**>(to.buffer) = new D(std::forward<F>(handler));
      }
      ++size;
    }

    std::uint32_t size = 0;

   private:
    static constexpr std::align_val_t kAlignment{64};
    static std::size_t Bytes(std::uint32_t capacity) {
      return sizeof(SlotList) + std::size_t{capacity} * sizeof(Slot);
    }

    void Release() noexcept {
      if (refs_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
      Slot* s = slots();
      for (std::uint32_t i = 0; i < size; ++i) s[i].ops->destroy(s[i].buffer);
      this->~SlotList();
      ::operator delete(static_cast<void*>(this), kAlignment);
    }

    std::atomic<std::uint32_t> refs_{1};
  };
  static_assert(sizeof(SlotList) == 8 && sizeof(Slot) == 56,
                "the header and the first slot share one cache line");

  using ListRef = typename SlotList::Owner;

  struct Core {
    mutable std::mutex mu;
    ListRef list;  // null while nobody is subscribed
    std::atomic<std::uint32_t> count{0};  // the list's size, written under the lock
    std::uint64_t next_id = 0;

    void Remove(std::uint64_t id) {
      ListRef old;
      {
        std::lock_guard lock(mu);
        const SlotList* current = list.get();
        if (current == nullptr) return;
        const Slot* slots = current->slots();
        std::uint32_t found = current->size;
        for (std::uint32_t i = 0; i < current->size && found == current->size; ++i) {
          if (slots[i].id == id) found = i;
        }
        if (found == current->size) return;
        ListRef next;
        if (current->size > 1) {
          next = SlotList::Make(current->size - 1);
          for (std::uint32_t i = 0; i < current->size; ++i) {
            if (i != found) next->CopyIn(slots[i]);
          }
        }
        old = std::exchange(list, std::move(next));
        count.store(current->size - 1, std::memory_order_release);
      }
    }
  };
  std::shared_ptr<Core> core_;
};

}  // namespace lumora::core
