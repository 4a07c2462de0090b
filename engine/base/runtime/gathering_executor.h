// An executor that runs its handlers on a target (the app's callback thread) in the order they
// were handed in, gathering those handed in during one handler of a pool into one hand-off: a
// group write that raises hundreds of changes wakes the target once, not once per change.
#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/base/runtime/task.h"

namespace lumora::core {

class GatheringExecutor {
 public:
  // `target` runs the handlers one at a time (a strand); the gathering is flushed as a
  // continuation on `pool`, so from a thread of the pool it happens once the running handler
  // returns, and from any other thread on the pool's next turn.
  GatheringExecutor(Executor target, Executor pool);

  const Executor& Target() const { return queue_->target; }

  template <class F>
  void execute(F&& f) const {
    queue_->Add(std::make_unique<ItemOf<std::decay_t<F>>>(std::forward<F>(f)));
  }

  // Folds into the handler handed in last, while it still waits and is an F, with `merge`
  // (which answers whether it took the addition); else hands in `make()`. A run of small
  // handlers of one kind (a group write's change callbacks) becomes one handler without an
  // allocation each, and nothing handed in between them is overtaken.
  template <class F, class Merge, class Make>
  void ExecuteOrMerge(Merge&& merge, Make&& make) const {
    {
      std::lock_guard lock(queue_->mu);
      if (!queue_->pending.empty()) {
        Item& last = *queue_->pending.back();
        if (last.kind == &KindOf<F>::tag && merge(static_cast<ItemOf<F>&>(last).f)) return;
      }
    }
    queue_->Add(std::make_unique<ItemOf<F>>(make()));
  }

  template <class P>
  requires boost::asio::can_query<const Executor&, const P&>::value decltype(auto) query(
      const P& p) const {
    return boost::asio::query(queue_->target, p);
  }

  // The properties change nothing: every handler is queued, never run inline, which all of
  // them allow.
  template <class P>
  requires boost::asio::can_require<const Executor&, const P&>::value GatheringExecutor
  require(const P&)
  const { return *this; }

  template <class P>
  requires boost::asio::can_prefer<const Executor&, const P&>::value GatheringExecutor
  prefer(const P&)
  const { return *this; }

  friend bool operator==(const GatheringExecutor& a, const GatheringExecutor& b) noexcept {
    return a.queue_ == b.queue_;
  }
  friend bool operator!=(const GatheringExecutor& a, const GatheringExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  template <class F>
  struct KindOf {
    static constexpr char tag = 0;
  };
  struct Item {
    explicit Item(const void* k) : kind(k) {}
    virtual ~Item() = default;
    virtual void Run() = 0;
    const void* const kind;  // the handler's type, for merging
  };
  template <class F>
  struct ItemOf final : Item {
    explicit ItemOf(F fn) : Item(&KindOf<F>::tag), f(std::move(fn)) {}
    void Run() override { std::move(f)(); }
    F f;
  };

  struct Queue : std::enable_shared_from_this<Queue> {
    Queue(Executor t, Executor p);
    void Add(std::unique_ptr<Item> item);
    void Flush();

    const Executor target;
    const Executor pool;
    // The two with their properties applied once: a post or defer would apply them again, in
    // copies of the executors, for every hand-off.
    const Executor posting;    // target, never blocking
    const Executor deferring;  // pool, never blocking, as a continuation
    std::mutex mu;
    std::vector<std::unique_ptr<Item>> pending;
    bool flush_due = false;
  };

  std::shared_ptr<Queue> queue_;
};

}  // namespace lumora::core
