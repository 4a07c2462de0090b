// Removes a light on the user's request by asking, in order, each driver that can forget lights.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/model/i_removable_light_provider.h"

namespace lumora::core {

class LightRemovalService {
 public:
  explicit LightRemovalService(std::vector<std::shared_ptr<IRemovableLightProvider>> providers);

  // True once a provider removed the light; false when none carries it. A provider's failure
  // ends the walk with that failure.
  Task<bool> RemoveAsync(std::string light_id);

 private:
  std::vector<std::shared_ptr<IRemovableLightProvider>> providers_;
};

}  // namespace lumora::core
