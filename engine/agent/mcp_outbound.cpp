/*
 * Carries texts from concurrent producers to one reader through a bounded queue. A side that
 * cannot go on leaves a completion in writers_ or reader_ under mu_; the other side takes it out
 * under that lock, completes it after unlocking, and the woken coroutine looks at the queue again.
 * Updates bypass the waiting: their text lives in pending_ under its own lock, and marker_queued_
 * keeps their place in the queue single.
 */
#include "engine/agent/mcp_outbound.h"

#include <utility>

namespace lumora::agent {

core::Task<void> McpOutbound::QueueResponseAsync(std::string text, core::CancellationToken token) {
  for (;;) {
    core::Completion<> room;
    std::optional<core::Completion<>> reader;
    bool queued = false;
    {
      std::lock_guard lock(mu_);
      if (completed_) throw Closed();
      if (items_.size() < kCapacity) {
        items_.push_back({std::move(text)});
        reader = std::exchange(reader_, std::nullopt);
        queued = true;
      } else {
        // Registered under the lock that saw the queue full, so no removal can slip in between and
        // leave this writer asleep.
        writers_.push_back(room);
      }
    }
    if (queued) {
      if (reader) reader->TrySetResult();
      co_return;
    }
    // Waking reserves no place: if another writer fills it first, the loop registers a new
    // completion.
    co_await room.Wait(token);
  }
}

bool McpOutbound::TryAdd(Item item) {
  std::optional<core::Completion<>> reader;
  {
    std::lock_guard lock(mu_);
    if (completed_ || items_.size() >= kCapacity) return false;
    items_.push_back(std::move(item));
    reader = std::exchange(reader_, std::nullopt);
  }
  if (reader) reader->TrySetResult();
  return true;
}

void McpOutbound::QueueBroadcast(std::string text) {
  {
    std::lock_guard lock(pending_mu_);
    pending_ = std::move(text);
  }
  // The text is stored before the flag is read, so a marker already queued finds it in pending_
  // when taken.
  if (marker_queued_.exchange(true)) return;
  if (!TryAdd({std::nullopt})) marker_queued_.exchange(false);
}

core::Task<std::optional<std::optional<std::string>>> McpOutbound::NextAsync(
    core::CancellationToken token) {
  for (;;) {
    core::Completion<> arrival;
    std::deque<core::Completion<>> writers;
    std::optional<Item> item;
    {
      std::lock_guard lock(mu_);
      if (!items_.empty()) {
        item = std::move(items_.front());
        items_.pop_front();
        // Every waiting writer tries again; one cancelled meanwhile takes no room.
        writers.swap(writers_);
      } else if (completed_) {
        co_return std::nullopt;
      } else {
        // Holds one reader only; a second concurrent call would replace the first one's
        // completion.
        reader_ = arrival;
      }
    }
    if (item) {
      for (auto& w : writers) w.TrySetResult();
      if (item->text) co_return std::optional<std::string>(std::move(item->text));
      // The marker: the flag goes first, so an update stored after this read queues a new one.
      marker_queued_.exchange(false);
      std::lock_guard lock(pending_mu_);
      co_return std::optional<std::string>(std::exchange(pending_, std::nullopt));
    }
    co_await arrival.Wait(token);
  }
}

void McpOutbound::Complete() {
  std::deque<core::Completion<>> writers;
  std::optional<core::Completion<>> reader;
  {
    std::lock_guard lock(mu_);
    completed_ = true;
    writers.swap(writers_);
    reader = std::exchange(reader_, std::nullopt);
  }
  for (auto& w : writers) w.TrySetResult();
  if (reader) reader->TrySetResult();
}

std::size_t McpOutbound::Size() const {
  std::lock_guard lock(mu_);
  return items_.size();
}

}  // namespace lumora::agent
