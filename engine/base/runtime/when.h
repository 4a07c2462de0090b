// Running several tasks at once. WhenAll waits for every task and then rethrows the failure of the
// first failed task in the order given (not the first to fail in time); WhenAny answers the index
// of the first task to finish and leaves the others running.
#pragma once

#include <boost/asio/this_coro.hpp>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/spawn.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

template <class T>
Task<std::vector<T>> WhenAll(std::vector<Task<T>> tasks) {
  struct Shared {
    std::mutex mu;
    std::size_t remaining;
    std::vector<std::optional<T>> results;
    std::vector<std::exception_ptr> errors;
    Completion<> all;
  };
  std::vector<T> out;
  if (tasks.empty()) co_return out;
  auto ex = co_await boost::asio::this_coro::executor;
  auto sh = std::make_shared<Shared>();
  sh->remaining = tasks.size();
  sh->results.resize(tasks.size());
  sh->errors.resize(tasks.size());
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    Spawn(ex, std::move(tasks[i]), [sh, i](std::exception_ptr e, T v) {
      bool last;
      {
        std::lock_guard lock(sh->mu);
        if (e) {
          sh->errors[i] = e;
        } else {
          sh->results[i].emplace(std::move(v));
        }
        last = --sh->remaining == 0;
      }
      if (last) sh->all.TrySetResult();
    });
  }
  co_await sh->all.Wait();
  for (auto& e : sh->errors) {
    if (e) std::rethrow_exception(e);
  }
  out.reserve(sh->results.size());
  for (auto& r : sh->results) out.push_back(std::move(*r));
  co_return out;
}

Task<void> WhenAll(std::vector<Task<void>> tasks);

struct WhenAnyResult {
  std::size_t index;
  std::exception_ptr error;  // the winner's failure, if it failed
};

Task<WhenAnyResult> WhenAny(std::vector<Task<void>> tasks);

}  // namespace lumora::core
