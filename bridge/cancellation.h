// Cancellation for the bridge's tasks: a source that is cancelled once, tokens that observe it,
// and callbacks that run when it happens. Tokens of linked sources follow every parent.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace lumora::bridge {

// Thrown by a wait whose token was cancelled before it could finish.
class Canceled : public std::runtime_error {
 public:
  Canceled() : std::runtime_error("The operation was canceled.") {}
};

namespace detail {
struct CancelState;
}

// Keeps a callback registered with a token; unregisters it when destroyed.
class CancelRegistration {
 public:
  CancelRegistration() = default;
  CancelRegistration(std::weak_ptr<detail::CancelState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  CancelRegistration(CancelRegistration&& other) noexcept { *this = std::move(other); }
  CancelRegistration& operator=(CancelRegistration&& other) noexcept;
  CancelRegistration(const CancelRegistration&) = delete;
  CancelRegistration& operator=(const CancelRegistration&) = delete;
  ~CancelRegistration() { Reset(); }

  void Reset();

 private:
  std::weak_ptr<detail::CancelState> state_;
  std::uint64_t id_ = 0;
};

class CancelToken {
 public:
  // A token that is never cancelled.
  CancelToken() = default;
  explicit CancelToken(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}

  bool IsCancelled() const;
  void ThrowIfCancelled() const;
  // Runs `callback` once when the token is cancelled, at once when it already is. The callback
  // runs on the thread that cancels, outside every lock.
  [[nodiscard]] CancelRegistration Register(std::function<void()> callback) const;

 private:
  std::shared_ptr<detail::CancelState> state_;
};

class CancelSource {
 public:
  CancelSource();
  // A source that is cancelled as soon as any of `parents` is.
  static CancelSource Linked(const std::vector<CancelToken>& parents);

  CancelSource(CancelSource&&) noexcept = default;
  CancelSource& operator=(CancelSource&&) noexcept = default;
  CancelSource(const CancelSource&) = delete;
  CancelSource& operator=(const CancelSource&) = delete;
  ~CancelSource();

  CancelToken Token() const { return CancelToken(state_); }
  bool IsCancelled() const;
  void Cancel();
  // Cancels the source once `limit` has passed on `executor`'s steady clock.
  void CancelAfter(const boost::asio::any_io_executor& executor,
                   std::chrono::steady_clock::duration limit);

 private:
  std::shared_ptr<detail::CancelState> state_;
  std::unique_ptr<boost::asio::steady_timer> timer_;
};

}  // namespace lumora::bridge
