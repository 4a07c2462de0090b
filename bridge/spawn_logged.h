// Starts a task that nobody waits for; a failure it ends with goes to the log instead of being
// lost.
#pragma once

#include <fmt/format.h>

#include <boost/asio/co_spawn.hpp>
#include <exception>
#include <string>

#include "bridge/log.h"

namespace lumora::bridge {

inline void SpawnLogged(const boost::asio::any_io_executor& executor,
                        boost::asio::awaitable<void> task, const Log& log, std::string prefix) {
  boost::asio::co_spawn(executor, std::move(task),
                        [&log, prefix = std::move(prefix)](std::exception_ptr error) {
                          if (!error) return;
                          try {
                            std::rethrow_exception(error);
                          } catch (const std::exception& e) {
                            log.Line(prefix + e.what());
                          }
                        });
}

}  // namespace lumora::bridge
