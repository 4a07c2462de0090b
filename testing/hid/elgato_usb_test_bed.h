// What Elgato USB tests run on: a small real thread pool (a blocked read must not stop the test
// from moving time on), the virtual clock for every limit and pause, and the fake USB lights.
#pragma once

#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <exception>
#include <future>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/base/runtime/spawn.h"
#include "testing/hid/fake_elgato_usb_light.h"
#include "testing/virtual_clock.h"

namespace lumora::testing {

class ElgatoUsbTestBed {
 public:
  ElgatoUsbTestBed() = default;
  ~ElgatoUsbTestBed() { pool.join(); }
  ElgatoUsbTestBed(const ElgatoUsbTestBed&) = delete;
  ElgatoUsbTestBed& operator=(const ElgatoUsbTestBed&) = delete;

  core::Executor Executor() { return pool.get_executor(); }

  // Starts the task on the pool; the future holds its outcome.
  template <class T>
  std::future<T> Start(core::Task<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    if constexpr (std::is_void_v<T>) {
      core::Spawn(Executor(), std::move(task), [promise](std::exception_ptr e) {
        if (e) {
          promise->set_exception(e);
        } else {
          promise->set_value();
        }
      });
    } else {
      core::Spawn(Executor(), std::move(task), [promise](std::exception_ptr e, T value) {
        if (e) {
          promise->set_exception(e);
        } else {
          promise->set_value(std::move(value));
        }
      });
    }
    return future;
  }

  // Runs the task to its end, bounded in real time.
  template <class T>
  T Run(core::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::future<T> future = Start(std::move(task));
    if (future.wait_for(limit) != std::future_status::ready) {
      throw std::runtime_error("the task did not finish");
    }
    return future.get();
  }

  boost::asio::thread_pool pool{3};
  VirtualClock clock;
  std::shared_ptr<FakeElgatoUsbDevices> devices = std::make_shared<FakeElgatoUsbDevices>();
};

}  // namespace lumora::testing
