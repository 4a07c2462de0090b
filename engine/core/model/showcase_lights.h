// Showcase lights: a described set of simulated lights in a described state, plus scenes made
// from them, for product pictures and demonstrations. The description is a JSON document held
// whole in LUMORA_SHOWCASE.
#pragma once

#include <boost/json/object.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model/environment.h"
#include "engine/core/model/i_light.h"
#include "engine/core/model/i_scene_capture.h"
#include "engine/core/model/light_group_service.h"
#include "engine/core/model/light_manager.h"

namespace lumora::core {

// A fault in the showcase document.
class ShowcaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ShowcaseLights {
  static constexpr char kVariable[] = "LUMORA_SHOWCASE";

  struct Scene {
    std::string Name{};
    std::vector<std::string> LightIds{};
    std::string ToString() const;
    friend bool operator==(const Scene&, const Scene&) = default;
  };

  struct Fixture {
    std::vector<std::shared_ptr<ILight>> Lights{};
    std::vector<Scene> Scenes{};
    std::string ToString() const;
    friend bool operator==(const Fixture&, const Fixture&) = default;
  };

  // The whole document or nothing: any fault throws (json::JsonError for text that is not JSON
  // or a value of the wrong kind, ShowcaseError for the rest).
  static Fixture Parse(std::string_view document);
  static std::shared_ptr<ILight> CreateLight(const boost::json::object& light);
  // None when the variable is absent or blank; a faulty document throws as Parse does.
  static std::optional<Fixture> FromEnvironment(
      const EnvironmentReader& environment = ProcessEnvironment);

  // Adds the lights (known ids are ignored) and captures each scene from the fixture's lights it
  // lists, in fixture order. A scene whose name is already saved is left as it is, so that
  // starting again does not add another copy.
  static void Seed(const Fixture& fixture, LightManager& lights, ISceneCapture& scenes,
                   LightGroupService& groups);
};

}  // namespace lumora::core
