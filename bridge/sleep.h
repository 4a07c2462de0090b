// A pause that its token can end early (it then throws Canceled).
#pragma once

#include <chrono>

#include "bridge/cancellation.h"

namespace lumora::bridge {

boost::asio::awaitable<void> Sleep(boost::asio::any_io_executor executor,
                                   std::chrono::steady_clock::duration pause, CancelToken token);

}  // namespace lumora::bridge
