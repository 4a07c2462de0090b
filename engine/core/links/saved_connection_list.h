// The saved connections of every provider as one list for the settings window, in provider order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/links/i_connection_provider.h"

namespace lumora::core {

class SavedConnectionList {
 public:
  // The providers in list order; a null entry is an argument error naming "providers".
  explicit SavedConnectionList(std::vector<std::shared_ptr<IConnectionProvider>> providers);

  // A new list on every call.
  std::vector<SavedConnection> Snapshot() const;
  // Asks the providers in order; the first that knew the id ends the walk with true. A provider's
  // failure ends the task with that failure.
  Task<bool> ForgetAsync(std::string id);
  // Runs the handler whenever any provider's list changes; the subscription covers them all.
  [[nodiscard]] Subscription SubscribeChanged(std::function<void()> handler);

 private:
  const std::vector<std::shared_ptr<IConnectionProvider>> providers_;
};

}  // namespace lumora::core
