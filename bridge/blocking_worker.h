// One thread that runs blocking calls one after another, so that reading standard input and
// writing standard output never hold up the I/O thread. Results come back by posting to the
// waiting task's executor.
#pragma once

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace lumora::bridge {

class BlockingWorker {
 public:
  BlockingWorker();
  ~BlockingWorker();
  BlockingWorker(const BlockingWorker&) = delete;
  BlockingWorker& operator=(const BlockingWorker&) = delete;

  // Runs `call` on the worker thread; its result or its exception goes to the awaiting task.
  template <class R>
  boost::asio::awaitable<R> Run(std::function<R()> call) {
    return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&,
                                       void(std::exception_ptr, R)>(
        [this](auto handler, std::function<R()> f) {
          using Handler = decltype(handler);
          auto executor = boost::asio::get_associated_executor(handler);
          auto work = boost::asio::make_work_guard(executor);
          auto slot = std::make_shared<std::optional<Handler>>(std::move(handler));
          Post([slot, f = std::move(f), work = std::move(work)]() mutable {
            std::exception_ptr error;
            R result{};
            try {
              result = f();
            } catch (...) {
              error = std::current_exception();  // handed to the awaiting task below
            }
            boost::asio::post(work.get_executor(),
                              [slot, error, result = std::move(result)]() mutable {
                                auto h = std::move(**slot);
                                slot->reset();
                                std::move(h)(error, std::move(result));
                              });
            work.reset();
          });
        },
        boost::asio::use_awaitable, std::move(call));
  }

 private:
  void Post(std::function<void()> job);
  void Loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lumora::bridge
