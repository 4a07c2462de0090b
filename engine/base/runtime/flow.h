// Ambient values of one logical flow of work, carried across coroutine suspensions and threads.
//
// A thread-local cannot follow a coroutine from one pool thread to the next, so every coroutine
// started through Spawn runs on a FlowExecutor: a thin executor wrapper that installs the flow's
// state around each handler it runs. A flow's values are copied into a task when it is spawned;
// what the task changes later is not seen by the flow that started it.
#pragma once

#include <any>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/execution.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/require.hpp>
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
  // A copy of the current state, for a task about to be started.
  static std::shared_ptr<FlowState> CloneCurrent();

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

// Executor wrapper that runs every handler inside one flow's state.
class FlowExecutor {
 public:
  FlowExecutor(boost::asio::any_io_executor inner, std::shared_ptr<FlowState> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  const boost::asio::any_io_executor& Inner() const { return inner_; }
  const std::shared_ptr<FlowState>& State() const { return state_; }

  template <class F>
  void execute(F&& f) const {
    inner_.execute([state = state_, fn = std::forward<F>(f)]() mutable {
      FlowInstall install(state.get());
      std::move(fn)();
    });
  }

  template <class P>
  requires boost::asio::can_query<const boost::asio::any_io_executor&,
                                  const P&>::value decltype(auto)
  query(const P& p) const {
    return boost::asio::query(inner_, p);
  }

  template <class P>
  requires boost::asio::can_require<const boost::asio::any_io_executor&, const P&>::value
      FlowExecutor
      require(const P& p)
  const { return FlowExecutor(boost::asio::require(inner_, p), state_); }

  template <class P>
  requires boost::asio::can_prefer<const boost::asio::any_io_executor&, const P&>::value
      FlowExecutor
      prefer(const P& p)
  const { return FlowExecutor(boost::asio::prefer(inner_, p), state_); }

  friend bool operator==(const FlowExecutor& a, const FlowExecutor& b) noexcept {
    return a.inner_ == b.inner_ && a.state_ == b.state_;
  }
  friend bool operator!=(const FlowExecutor& a, const FlowExecutor& b) noexcept {
    return !(a == b);
  }

 private:
  boost::asio::any_io_executor inner_;
  std::shared_ptr<FlowState> state_;
};

// The executor without any flow wrapper around it.
boost::asio::any_io_executor Unwrapped(const boost::asio::any_io_executor& ex);

// An executor that runs handlers in a copy of the current flow.
boost::asio::any_io_executor InCurrentFlow(const boost::asio::any_io_executor& ex);

}  // namespace lumora::core
