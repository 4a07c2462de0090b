// A driver that keeps saved connections: lists them, announces changes and forgets one by id.
#pragma once

#include <string>
#include <vector>

#include "engine/core/links/saved_connection.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"

namespace lumora::core {

class IConnectionProvider {
 public:
  virtual ~IConnectionProvider() = default;
  virtual std::vector<SavedConnection> SavedConnections() const = 0;
  // Raised when the saved list changed, on the thread that changed it.
  virtual Event<>& SavedConnectionsChanged() = 0;
  // True when the provider knew the id (and has forgotten it).
  virtual Task<bool> ForgetAsync(std::string id) = 0;
};

}  // namespace lumora::core
