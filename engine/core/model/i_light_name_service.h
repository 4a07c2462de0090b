// The names that the user gave lights in place of the names the devices report.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/event.h"

namespace lumora::core {

class ILightNameService {
 public:
  virtual ~ILightNameService() = default;
  // None when the user gave the light no name.
  virtual std::optional<std::string> GetCustomName(std::string_view light_id) = 0;
  // A blank or absent name clears the custom name.
  virtual void SetCustomName(std::string_view light_id, std::optional<std::string_view> name) = 0;
  // Raised with the light id on the thread that changed the name.
  virtual Event<std::string>& CustomNameChanged() = 0;
};

}  // namespace lumora::core
