// The engine's task type: every ...Async operation is a coroutine on an Asio executor.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>

namespace lumora::core {

template <class T = void>
using Task = boost::asio::awaitable<T>;

using Executor = boost::asio::any_io_executor;

// Engine time is steady time; wall time only where a date is shown or stored.
using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

// A duration meaning "never": timers with it are not scheduled at all.
inline constexpr Duration kInfinite = Duration::max();

}  // namespace lumora::core
