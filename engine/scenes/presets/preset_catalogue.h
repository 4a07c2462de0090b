// The engine's fixed catalogue of eight presets, read from the JSON resource compiled into the
// library and checked before anyone sees it. The catalogue cannot change at run time.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scenes/presets/preset_records.h"

namespace lumora::scenes {

using PresetList = std::shared_ptr<const std::vector<PresetDefinition>>;

// A catalogue that does not hold together.
class PresetCatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PresetCatalogue {
  static constexpr char kResourceName[] = "Lumora.Core.Presets.json";

  // Reads, parses and checks the resource on every call; callers keep the list.
  static PresetList Load();
  // Parses and checks one document of the catalogue's format.
  static PresetList Parse(std::string_view json);
  // Throws PresetCatalogueError with the first problem found; an argument error for null.
  static void Validate(const std::vector<PresetDefinition>* presets);
  // The bytes of a compiled-in resource; throws std::logic_error naming a missing one.
  static std::string_view Resource(std::string_view name);
};

}  // namespace lumora::scenes
