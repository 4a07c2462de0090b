// A controller that stands for a live light's controller while it mirrors edits onto it (a
// light inside a scene draft). Usage is recorded for the live light it mirrors, if any.
#pragma once

#include <memory>

#include "engine/core/model/i_light_controller.h"

namespace lumora::core {

class IMirroringController {
 public:
  virtual ~IMirroringController() = default;
  // The live controller it mirrors now, or null.
  virtual std::shared_ptr<ILightController> LiveController() const = 0;
};

}  // namespace lumora::core
