// What one agent session sends, in order: answers that wait for room in a queue of 32, and light
// updates that never wait. An update takes at most one place in the queue (a marker); when the
// sender reaches it, it sends the newest update, so a slow session skips intermediate states.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/task.h"

namespace lumora::agent {

class McpOutbound {
 public:
  static constexpr std::size_t kCapacity = 32;

  class Closed : public std::runtime_error {
   public:
    Closed() : std::runtime_error("the session's outbound queue is closed") {}
  };

  // Waits while the queue is full; Closed once it is completed.
  core::Task<void> QueueResponseAsync(std::string text, core::CancellationToken token);
  // Keeps the text as the newest update and queues the marker unless one is queued already;
  // when the queue is full or completed the text stays pending for the next marker that fits.
  void QueueBroadcast(std::string text);
  // The next text to send, in order; none for a marker whose update was already sent. The outer
  // none: completed and empty.
  core::Task<std::optional<std::optional<std::string>>> NextAsync(core::CancellationToken token);
  // No new items from now on; what is queued can still be taken.
  void Complete();
  std::size_t Size() const;

 private:
  struct Item {
    std::optional<std::string> text;  // none: the broadcast marker
  };
  bool TryAdd(Item item);

  mutable std::mutex mu_;
  std::deque<Item> items_;
  std::deque<core::Completion<>> writers_;
  std::optional<core::Completion<>> reader_;
  bool completed_ = false;

  std::mutex pending_mu_;
  std::optional<std::string> pending_;
  std::atomic<bool> marker_queued_{false};
};

}  // namespace lumora::agent
