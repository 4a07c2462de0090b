// Ambient values of one logical flow of work, carried across coroutine suspensions and threads.
//
// A thread-local cannot follow a coroutine from one pool thread to the next, so every coroutine
// started through Spawn runs on a FlowExecutor: a thin executor wrapper that installs the flow's
// state around each handler it runs. A flow's values are copied into a task when it is spawned;
// what the task changes later is not seen by the flow that started it.
#pragma once

#include <any>
#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace lumora::core {

// The values of one flow. Slots are keyed by the address of a FlowLocal.
class FlowState {
 public:
  FlowState() = default;
  FlowState(const FlowState& o);
  FlowState& operator=(const FlowState&) = delete;

  std::any Get(const void* key) const;
  void Set(const void* key, std::any value);  // an empty any clears the slot

  // The state of the flow running on this thread: the installed flow's, else the thread's own.
  static FlowState& Current();

 private:
  mutable std::mutex mu_;
  std::vector<std::pair<const void*, std::any>> slots_;
};

// Installs a flow's state on this thread for the lifetime of the guard.
class FlowInstall {
 public:
  explicit FlowInstall(FlowState* state);
  ~FlowInstall();
  FlowInstall(const FlowInstall&) = delete;
  FlowInstall& operator=(const FlowInstall&) = delete;

 private:
  FlowState* previous_;
};

// One typed ambient value.
template <class T>
class FlowLocal {
 public:
  std::optional<T> Get() const {
    auto v = FlowState::Current().Get(this);
    if (!v.has_value()) return std::nullopt;
    return std::any_cast<T>(v);
  }
  void Set(std::optional<T> value) const {
    FlowState::Current().Set(this, value ? std::any(*value) : std::any());
  }
};

// Executor wrapper that runs every handler inside one flow's state. It is one pointer to a shared
// record of the inner executor and the flow's state, so it fits in any_io_executor's own bytes
// (a bigger target would be put on the heap each time it is type-erased) and a copy costs one
// reference count.
class FlowExecutor {
 public:
  // Runs on `inner` in a copy of `state`.
  FlowExecutor(boost::asio::any_io_executor inner, const FlowState& state);
  FlowExecutor(const FlowExecutor& o) noexcept : record_(o.record_) {
    if (record_ != nullptr) record_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  FlowExecutor(FlowExecutor&& o) noexcept : record_(std::exchange(o.record_, nullptr)) {}
  FlowExecutor& operator=(FlowExecutor o) noexcept {
    std::swap(record_, o.record_);
    return *this;
  }
  ~FlowExecutor() {
    if (record_ != nullptr && record_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      Destroy(record_);
    }
  }

  const boost::asio::any_io_executor& Inner() const noexcept { return record_->inner; }
  FlowState& State() const noexcept { return *record_->state; }

  template <class F>
  void execute(F&& f) const {
    Inner().execute([flow = *this, fn = std::forward<F>(f)]() mutable {
      FlowInstall install(&flow.State());
      std::move(fn)();
    });
  }

  template <class P>
  requires boost::asio::can_query<const boost::asio::any_io_executor&,
                                  const P&>::value decltype(auto)
  query(const P& p) const {
    return boost::asio::query(Inner(), p);
  }

  template <class P>
  requires boost::asio::can_require<const boost::asio::any_io_executor&, const P&>::value
      FlowExecutor
      require(const P& p)
  const { return Over(boost::asio::require(Inner(), p)); }

  template <class P>
  requires boost::asio::can_prefer<const boost::asio::any_io_executor&, const P&>::value
      FlowExecutor
      prefer(const P& p)
  const { return Over(boost::asio::prefer(Inner(), p)); }

  friend bool operator==(const FlowExecutor& a, const FlowExecutor& b) noexcept {
    return a.record_ == b.record_ ||
           (a.record_->state == b.record_->state && a.Inner() == b.Inner());
  }
  friend bool operator!=(const FlowExecutor& a, const FlowExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  // What the executor's copies share; the rest of the record is private to flow.cpp.
  struct Shared {
    std::atomic<std::size_t> refs{1};
    boost::asio::any_io_executor inner;
    FlowState* state = nullptr;  // this record's own, or the one it was made from by require
  };
  struct Record;
  explicit FlowExecutor(Shared* record) noexcept : record_(record) {}
  static void Destroy(Shared* record) noexcept;
  // The same flow over `inner`: this executor again when `inner` equals its own.
  FlowExecutor Over(boost::asio::any_io_executor inner) const;

  Shared* record_;
};

// The executor without any flow wrapper around it.
boost::asio::any_io_executor Unwrapped(const boost::asio::any_io_executor& ex);

// An executor that runs handlers in a copy of the current flow.
boost::asio::any_io_executor InCurrentFlow(const boost::asio::any_io_executor& ex);

}  // namespace lumora::core
