// A small thread-safe event. Subscribers are called on the raising thread, in subscription order,
// with no lock held. A subscriber removed during a raise may still receive that one raise.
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

// The list is never changed in place: a change builds a new one and retires the old, which is
// freed once no raise runs. A raise takes no lock: it counts itself in the event's state word,
// reads the list, calls it and counts itself out, two atomic steps on one cache line. The list is
// one block that starts on a cache line with its first handler, and a handler keeps its captures
// in its slot when they fit (the engine's capture a weak pointer and a word or two), so a raise
// of a light's change reads a line or two per subscriber instead of a control block, a vector and
// a heap object per handler. The subscriber count lives in the event itself, beside the core's
// address, so that a raise nobody hears and a count asked on every change read the owner's line.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(const Args&...)>;

  // The core outlives the event while a raise still runs: the last raise out frees it.
  Event() : core_(new Core(), [](Core* core) noexcept { core->Orphan(); }) {
    core_->counted = &count_;
  }
  // A subscription that outlives the event may still be removed: from now on it counts nowhere.
  ~Event() {
    std::lock_guard lock(core_->mu);
    core_->counted = nullptr;
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  template <class F>
    requires std::invocable<std::decay_t<F>&, const Args&...> &&
             std::copy_constructible<std::decay_t<F>>
  [[nodiscard]] Subscription Subscribe(F&& handler) {
    std::uint64_t id = 0;
    Retired freed;
    {
      std::lock_guard lock(core_->mu);
      id = ++core_->next_id;
      const SlotList* current = core_->list.load(std::memory_order_relaxed);
      const std::uint32_t count = current ? current->size : 0;
      ListRef next = SlotList::Make(count + 1);
      for (std::uint32_t i = 0; i < count; ++i) next->CopyIn(current->slots()[i]);
      next->EmplaceIn(id, std::forward<F>(handler));
      freed = core_->ReplaceLocked(std::move(next));
      count_.store(count + 1, std::memory_order_release);
    }
    // The old list is let go outside the lock: it may hold the last copy of a removed handler,
    // whose captures may reach this event again.
    freed.clear();
    std::weak_ptr<Core> weak = core_;
    return Subscription([weak, id] {
      if (auto c = weak.lock()) c->Remove(id);
    });
  }

  void Raise(const Args&... args) const {
    // Nobody to call costs nothing: a subscription made before this raise was counted before it.
    if (count_.load(std::memory_order_acquire) == 0) return;
    Core& core = *core_;
    core.state.fetch_add(1, std::memory_order_seq_cst);
    // Counted out also when a handler throws. Only the core is touched from here on, which this
    // raise keeps alive: a handler may end the event's owner.
    struct Out {
      Core& core;
      ~Out() { core.EndRaise(); }
    } out{core};
    const SlotList* list = core.list.load(std::memory_order_seq_cst);
    if (list == nullptr) return;
    const Slot* slots = list->slots();
    for (std::uint32_t i = 0, n = list->size; i < n; ++i) slots[i].Call(args...);
  }

  // Read without the lock, so that a raiser may ask it on every change.
  std::size_t SubscriberCount() const { return count_.load(std::memory_order_acquire); }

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

  // A block: the header, then `capacity` slots of which the first `size` are built.
  class alignas(std::uint64_t) SlotList {
   public:
    struct Deleter {
      void operator()(SlotList* list) const noexcept { list->Destroy(); }
    };
    using Owner = std::unique_ptr<SlotList, Deleter>;

    static Owner Make(std::uint32_t capacity) {
      void* block = ::operator new(Bytes(capacity), kAlignment);
      return Owner(::new (block) SlotList());
    }

    Slot* slots() { return reinterpret_cast<Slot*>(this + 1); }
    const Slot* slots() const { return reinterpret_cast<const Slot*>(this + 1); }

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

    void Destroy() noexcept {
      Slot* s = slots();
      for (std::uint32_t i = 0; i < size; ++i) s[i].ops->destroy(s[i].buffer);
      this->~SlotList();
      ::operator delete(static_cast<void*>(this), kAlignment);
    }
  };
  static_assert(sizeof(SlotList) == 8 && sizeof(Slot) == 56,
                "the header and the first slot share one cache line");

  using ListRef = typename SlotList::Owner;
  using Retired = std::vector<ListRef>;

  // The state word: the raises running, and two flags. A retired list is freed only by whoever
  // sees, under the lock, no raise but possibly its own: every raise counted after that has read
  // the newer list. The decisions "free the retired lists" and "end the core" are each made by
  // one atomic step on the word, so a raise that ends as a list is retired, or as the event ends,
  // cannot miss its duty.
  static constexpr std::uint32_t kRaising = 0x3fffffff;
  static constexpr std::uint32_t kRetiredWaiting = 0x40000000;
  static constexpr std::uint32_t kEnded = 0x80000000;

  struct Core {
    std::atomic<std::uint32_t> state{0};
    std::atomic<SlotList*> list{nullptr};  // owned; null while nobody is subscribed
    std::mutex mu;
    std::atomic<std::uint32_t>* counted = nullptr;  // the event's count while it lives, under mu
    Retired retired;  // lists replaced while a raise may still read them
    std::uint64_t next_id = 0;

    ~Core() { ListRef last(list.load(std::memory_order_relaxed)); }

    // Publishes `next` and answers the lists that may be freed now, to be let go outside the lock.
    Retired ReplaceLocked(ListRef next) {
      // Room first: once published, the old list must reach the retired ones without a throw.
      retired.reserve(retired.size() + 1);
      ListRef old(list.exchange(next.release(), std::memory_order_seq_cst));
      if (!old) return {};
      retired.push_back(std::move(old));
      const std::uint32_t was = state.fetch_or(kRetiredWaiting, std::memory_order_seq_cst);
      if ((was & kRaising) != 0) return {};  // the last raise out frees them
      return TakeRetiredLocked();
    }

    Retired TakeRetiredLocked() {
      Retired taken;
      taken.swap(retired);
      state.fetch_and(~kRetiredWaiting, std::memory_order_seq_cst);
      return taken;
    }

    void EndRaise() noexcept {
      std::uint32_t now = state.load(std::memory_order_seq_cst);
      for (;;) {
        if ((now & kRaising) == 1 && (now & kRetiredWaiting) != 0) {
          // Still counted, so the core stays while the lists (and handlers' captures) go.
          Retired freed;
          {
            std::lock_guard lock(mu);
            if ((state.load(std::memory_order_seq_cst) & kRaising) == 1) {
              freed = TakeRetiredLocked();
            }
          }
          freed.clear();
          now = state.load(std::memory_order_seq_cst);
          if ((now & kRaising) == 1 && (now & kRetiredWaiting) != 0) continue;
        }
        if (state.compare_exchange_weak(now, now - 1, std::memory_order_seq_cst)) break;
      }
      if (now == (kEnded | 1)) delete this;
    }

    // The event has ended: the core goes now, or with the last raise out.
    void Orphan() noexcept {
      if ((state.fetch_or(kEnded, std::memory_order_seq_cst) & kRaising) == 0) delete this;
    }

    void Remove(std::uint64_t id) {
      Retired freed;
      {
        std::lock_guard lock(mu);
        const SlotList* current = list.load(std::memory_order_relaxed);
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
        const std::uint32_t size = current->size - 1;
        freed = ReplaceLocked(std::move(next));
        if (counted != nullptr) counted->store(size, std::memory_order_release);
      }
    }
  };
  std::shared_ptr<Core> core_;
  std::atomic<std::uint32_t> count_{0};  // the list's size, written under the core's lock
};

}  // namespace lumora::core
