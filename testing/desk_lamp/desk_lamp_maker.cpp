/*
 * Builds a maker whose provider adds one fake light to the engine's list once it is started. The
 * provider comes into being when the build function runs and keeps only a reference to the list in
 * the services it was given, so that list must outlive it.
 */
#include "testing/desk_lamp/desk_lamp_maker.h"

#include <atomic>
#include <memory>

#include "testing/fake_lights.h"

namespace lumora::desk_lamp {
namespace {

class DeskLampProvider final : public lights::ILightProvider {
 public:
  explicit DeskLampProvider(core::LightManager& lights) : lights_(lights) {}

  std::string_view Name() const override { return kMakerName; }
  void Start() override {
    // The exchange lets only the first call through, so a repeated Start adds no second lamp.
    if (started_.exchange(true)) return;
    lights_.Add(std::make_shared<testing::FakeLight>(kLampId, "Desk lamp"));
  }
  core::Task<void> DisposeAsync() override { co_return; }

 private:
  core::LightManager& lights_;
  std::atomic<bool> started_{false};
};

}  // namespace

lights::Maker DeskLampMaker() {
  return {
      .name = kMakerName,
      .build =
          [](const lights::MakerServices& services) {
            return lights::MakerParts{.provider =
                                          std::make_shared<DeskLampProvider>(services.lights)};
          },
  };
}

}  // namespace lumora::desk_lamp
