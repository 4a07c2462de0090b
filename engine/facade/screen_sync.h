// The on-screen lights, one per display the app announces: begin, one add per display, end. The
// end removes the light of every display not announced (disposing it) and adds one for every new
// display; an existing light keeps its name.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/light_manager.h"
#include "engine/scenes/screen/screen_light.h"

namespace lumora::facade {

class ScreenSync {
 public:
  using Make = std::function<std::shared_ptr<scenes::ScreenLight>(const std::string& id,
                                                                  const std::string& name)>;
  using Dispose = std::function<void(const std::shared_ptr<scenes::ScreenLight>& light)>;

  // The light list must outlive the sync.
  ScreenSync(core::LightManager& lights, Make make, Dispose dispose);

  void Begin();
  void Add(std::string id, std::string name);
  void End();

 private:
  core::LightManager& lights_;
  const Make make_;
  const Dispose dispose_;
  std::mutex mu_;  // guards the pending list only
  std::vector<std::pair<std::string, std::string>> pending_;
};

}  // namespace lumora::facade
