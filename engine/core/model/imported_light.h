// One light listed by a maker's cloud import: its name and the icon to show for it.
#pragma once

#include <string>

#include "engine/core/model/light_enums.h"

namespace lumora::core {

struct ImportedLight {
  std::string Name{};
  LightIcon Icon = LightIcon::Default;

  std::string ToString() const;
  friend bool operator==(const ImportedLight&, const ImportedLight&) = default;
};

}  // namespace lumora::core
