/*
 * Waits on a Waker whose deadline is the end of the pause and which a cancelled token wakes early.
 */
#include "bridge/sleep.h"

#include "bridge/waker.h"

namespace lumora::bridge {

boost::asio::awaitable<void> Sleep(boost::asio::any_io_executor executor,
                                   std::chrono::steady_clock::duration pause, CancelToken token) {
  token.ThrowIfCancelled();
  auto waker = std::make_shared<Waker>(executor, std::chrono::steady_clock::now() + pause);
  auto registration = token.Register([waker] { waker->Wake(); });
  co_await waker->Wait();
  // Wait returns for the deadline and for a wake-up alike; this check turns cancellation into the
  // exception.
  token.ThrowIfCancelled();
}

}  // namespace lumora::bridge
