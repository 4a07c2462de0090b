// For what must stay real-time (sockets, HTTP, dlopen): waits until a condition holds, checking
// it every few milliseconds, and gives up after a bound.
#pragma once

#include <chrono>
#include <thread>

namespace lumora::testing {

template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace lumora::testing
