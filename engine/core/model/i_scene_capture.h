// What showcase seeding needs of the scene service: whether a scene of a name is saved, and the
// capture of a new scene from the current state of some controllers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/i_light_controller.h"

namespace lumora::core {

class ISceneCapture {
 public:
  virtual ~ISceneCapture() = default;
  virtual bool HasSceneNamed(std::string_view name) const = 0;
  // Saves a new scene of that name holding one entry per controller, in the order given.
  virtual void Capture(std::string name,
                       std::vector<std::shared_ptr<ILightController>> controllers) = 0;
};

}  // namespace lumora::core
