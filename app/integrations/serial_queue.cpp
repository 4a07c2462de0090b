/*
 * Runs posted closures one after another on a single worker thread. One mutex guards the deque and
 * both flags, and one condition variable carries every change, so each waiter rechecks its own
 * condition. The worker starts inside the constructor, which works because thread_ is declared
 * last and the members it uses already exist.
 */
#include "app/integrations/serial_queue.h"

#include <pthread.h>

namespace lumora::app {

SerialQueue::SerialQueue(std::string threadName)
    : name_(std::move(threadName)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard hold(lock_);
    stopping_ = true;
    pending_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void SerialQueue::post(std::function<void()> work) {
  {
    std::lock_guard hold(lock_);
    if (stopping_) return;
    pending_.push_back(std::move(work));
  }
  changed_.notify_all();
}

void SerialQueue::waitUntilIdle() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return stopping_ || (pending_.empty() && !running_); });
}

void SerialQueue::run() {
  // Thread names are limited to 15 bytes.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  std::unique_lock hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stopping_ || !pending_.empty(); });
    if (stopping_) return;
    std::function<void()> work = std::move(pending_.front());
    pending_.pop_front();
    running_ = true;
    hold.unlock();
    // The lock is released here so a job can call post itself.
    work();
    hold.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace lumora::app
