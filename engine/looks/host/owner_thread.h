// A thread of its own with a first-in first-out work queue: everything of the Looks page lives on
// it, other threads hand it work. Coroutines spawned on its executor resume on it after each
// wait. It never stops and is never destroyed, so nothing of it races static destruction at exit.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <functional>
#include <string>
#include <thread>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::looks {

class OwnerThread {
 public:
  // Starts the thread at once; the object lives until the process ends.
  static OwnerThread& Start(const std::string& name);

  OwnerThread(const OwnerThread&) = delete;
  OwnerThread& operator=(const OwnerThread&) = delete;

  core::Executor GetExecutor() { return io_.get_executor(); }
  bool IsCurrent() const { return std::this_thread::get_id() == id_; }

  // Runs fn on the thread and waits; inline when called there, else queued behind earlier items.
  // A failure of fn is raised again here and not logged.
  void Send(const std::function<void()>& fn);
  // Queues fn and returns at once, even on the thread itself.
  void Post(std::function<void()> fn);
  // Starts the work on the thread and completes when its task ends, failed when it fails at once,
  // later or by cancellation. Waiters resume on their own executors, never inline.
  core::Completion<> InvokeAsync(std::function<core::Task<void>()> work);

 private:
  explicit OwnerThread(std::string name);
  ~OwnerThread() = default;
  void Run();

  std::string name_;
  boost::asio::io_context io_{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> keep_{
      io_.get_executor()};
  std::thread::id id_;
};

}  // namespace lumora::looks
