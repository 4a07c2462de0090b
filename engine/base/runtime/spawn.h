// Starting coroutines. Always start engine work through Spawn: it gives the new task a copy of the
// caller's ambient flow (see flow.h), which a bare co_spawn would lose.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "engine/base/runtime/flow.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

// Starts `task` on `ex` in a copy of the current flow; `token` receives the outcome, as for
// boost::asio::co_spawn (e.g. boost::asio::use_future, or a handler (std::exception_ptr[, T])).
template <class T, class CompletionToken>
auto Spawn(const Executor& ex, Task<T> task, CompletionToken&& token) {
  return boost::asio::co_spawn(InCurrentFlow(ex), std::move(task),
                               std::forward<CompletionToken>(token));
}

// Where failures of fire-and-forget tasks go. The engine points it at the log at start-up; the
// default writes to standard error. Not thread-safe to change while tasks run.
using UnhandledTaskSink = std::function<void(const std::string& what, std::exception_ptr error)>;
void SetUnhandledTaskSink(UnhandledTaskSink sink);
void ReportUnhandledTask(const std::string& what, std::exception_ptr error);

// Fire and forget: a failure other than cancellation is reported with `what` naming the task.
inline void SpawnDetached(const Executor& ex, Task<void> task, std::string what) {
  Spawn(ex, std::move(task), [what = std::move(what)](std::exception_ptr error) {
    if (error) ReportUnhandledTask(what, error);
  });
}

}  // namespace lumora::core
