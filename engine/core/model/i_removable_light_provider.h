// A light driver that can forget one of its lights on the user's request.
#pragma once

#include <string>

#include "engine/base/runtime/task.h"

namespace lumora::core {

class IRemovableLightProvider {
 public:
  virtual ~IRemovableLightProvider() = default;
  // False when the provider does not carry the light.
  virtual Task<bool> TryRemoveLightAsync(std::string light_id) = 0;
};

}  // namespace lumora::core
