#include "engine/looks/host/owner_thread.h"

#include <pthread.h>

#include <boost/asio/post.hpp>
#include <exception>
#include <future>
#include <memory>
#include <utility>

#include "engine/base/runtime/spawn.h"
#include "engine/core/log/app_log.h"
#include "engine/core/log/exception_text.h"

namespace lumora::looks {
namespace {}  // namespace

OwnerThread& OwnerThread::Start(const std::string& name) {
  // Never deleted: the thread runs until the process ends and is not joined.
  auto* owner = new OwnerThread(name);
  std::promise<std::thread::id> started;
  auto id = started.get_future();
  std::thread([owner, &started] {
    started.set_value(std::this_thread::get_id());
    owner->Run();
  }).detach();
  owner->id_ = id.get();
  return *owner;
}

OwnerThread::OwnerThread(std::string name) : name_(std::move(name)) {}

void OwnerThread::Run() {
  // Linux keeps 15 characters of a thread's name.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  for (;;) {
    try {
      io_.run();
      return;  // only when the work guard is reset, which nothing does
    } catch (...) {
      core::AppLog::Error("lighting",
                          "Intelligent lighting work failed: " +
                              core::ExceptionMessage(std::current_exception(), "unknown failure"));
    }
  }
}

void OwnerThread::Send(const std::function<void()>& fn) {
  if (IsCurrent()) {
    fn();
    return;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  boost::asio::post(io_, [&fn, &done] {
    try {
      fn();
      done.set_value();
    } catch (...) {
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

void OwnerThread::Post(std::function<void()> fn) { boost::asio::post(io_, std::move(fn)); }

core::Completion<> OwnerThread::InvokeAsync(std::function<core::Task<void>()> work) {
  core::Completion<> done;
  // The function stays alive until its task ends: a coroutine lambda's captures live in it.
  auto keep = std::make_shared<std::function<core::Task<void>()>>(std::move(work));
  Post([this, done, keep] {
    core::Task<void> task;
    try {
      task = (*keep)();
    } catch (...) {
      done.TrySetException(std::current_exception());
      return;
    }
    core::Spawn(GetExecutor(), std::move(task), [done, keep](std::exception_ptr error) {
      if (error) {
        done.TrySetException(error);
      } else {
        done.TrySetResult();
      }
    });
  });
  return done;
}

}  // namespace lumora::looks
