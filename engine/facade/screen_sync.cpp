#include "engine/facade/screen_sync.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace lumora::facade {

ScreenSync::ScreenSync(core::LightManager& lights, Make make, Dispose dispose)
    : lights_(lights), make_(std::move(make)), dispose_(std::move(dispose)) {
  if (!make_ || !dispose_) throw std::invalid_argument("The screen sync needs make and dispose.");
}

void ScreenSync::Begin() {
  std::lock_guard lock(mu_);
  pending_.clear();
}

void ScreenSync::Add(std::string id, std::string name) {
  std::lock_guard lock(mu_);
  pending_.emplace_back(std::move(id), std::move(name));
}

void ScreenSync::End() {
  std::vector<std::pair<std::string, std::string>> pending;
  {
    std::lock_guard lock(mu_);
    pending = pending_;
  }
  // The light list announces its own changes, so nothing here holds a lock across them.
  std::map<std::string, std::shared_ptr<scenes::ScreenLight>> present;
  {
    const auto lights = lights_.Snapshot();
    for (const auto& light : *lights) {
      if (auto screen = std::dynamic_pointer_cast<scenes::ScreenLight>(light)) {
        present.emplace(screen->Id(), std::move(screen));
      }
    }
  }
  // An empty id is the light's own default, so a display without an id is not made anew on
  // every sync.
  for (auto& screen : pending) {
    if (screen.first.empty()) screen.first = "screen";
  }
  const auto announced = [&pending](const std::string& id) {
    return std::any_of(pending.begin(), pending.end(),
                       [&id](const auto& screen) { return screen.first == id; });
  };
  for (const auto& [id, light] : present) {
    if (announced(id)) continue;
    lights_.Remove(id);
    dispose_(light);
  }
  std::set<std::string> added;
  for (const auto& [id, name] : pending) {
    if (present.count(id) != 0 || !added.insert(id).second) continue;
    lights_.Add(make_(id, name));
  }
}

}  // namespace lumora::facade
