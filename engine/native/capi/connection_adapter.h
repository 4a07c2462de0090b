// The saved connections as the settings window reads them: a snapshot taken by each count and
// read by index until the next, a forget that returns at once, and the change callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/saved_connection_list.h"

namespace lumora::capi {

class ConnectionAdapter {
 public:
  using Notify = void (*)();

  // Follows the list's changes from now on; forgets are tasks of `tasks`, which must outlive the
  // adapter.
  ConnectionAdapter(std::shared_ptr<core::SavedConnectionList> list, core::TaskScope& tasks);
  ConnectionAdapter(const ConnectionAdapter&) = delete;
  ConnectionAdapter& operator=(const ConnectionAdapter&) = delete;

  void SetCallback(Notify callback);
  // Takes and keeps a new snapshot; answers its length.
  std::int32_t Count();
  // The entry of the kept snapshot, or none outside it.
  std::optional<core::SavedConnection> At(std::int32_t index) const;
  // Starts forgetting and returns; a failure becomes the trace line
  // "[Connections] forget faulted: " and the error.
  void Forget(std::string_view id);
  void RaiseChanged() const;

 private:
  using Snapshot = std::shared_ptr<const std::vector<core::SavedConnection>>;

  const std::shared_ptr<core::SavedConnectionList> list_;
  core::TaskScope& tasks_;
  mutable std::mutex mu_;  // guards the snapshot reference only
  Snapshot snapshot_;
  std::atomic<Notify> callback_{nullptr};
  core::Subscription changed_;
};

}  // namespace lumora::capi
