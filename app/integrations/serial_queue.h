// One worker thread that runs posted work in order, one job at a time: the integrations'
// blocking file and process work, kept off the main thread and never overlapping.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lumora::app {

class SerialQueue {
 public:
  explicit SerialQueue(std::string threadName);
  // Lets the running job finish, drops the rest and joins.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void post(std::function<void()> work);
  // Blocks until everything posted before it has run.
  void waitUntilIdle();

 private:
  void run();

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> pending_;
  bool running_ = false;
  bool stopping_ = false;
  std::string name_;
  std::thread thread_;
};

}  // namespace lumora::app
