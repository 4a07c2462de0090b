// Makes the Litra lights attached to this computer appear in the light list and keeps them in
// step: a sweep every 3 s (earlier when the device list signals a change) adds a light with its
// writer and paced link for each new device, adopts a Beam LX's backlight as a second light and
// removes the lights of devices that went away or moved to another path; a refresh every 5 s
// reads each light's state back through its read-back gate, at most four devices at a time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/kit/swept_devices.h"
#include "engine/lights/litra/i_litra_discovery.h"
#include "engine/lights/litra/litra_backlight.h"
#include "engine/lights/litra/litra_backlight_features.h"
#include "engine/lights/litra/litra_hid.h"
#include "engine/lights/litra/litra_light.h"
#include "engine/lights/litra/litra_model.h"
#include "engine/lights/litra/litra_readers.h"
#include "engine/lights/litra/litra_sighting_payload.h"

namespace lumora::litra {

struct LitraLightProviderOptions {
  core::Duration sweep_interval = std::chrono::seconds(3);
  core::Duration refresh_interval = std::chrono::seconds(5);
  std::shared_ptr<core::ISettingsService> settings;  // none: the backlight keeps nothing
  // Required: failures are reported to the engine's sightings slot.
  std::shared_ptr<core::ILightSightings> sightings;
};

class LitraLightProvider {
 public:
  using Options = LitraLightProviderOptions;

  static constexpr int kRefreshSlots = 4;
  static constexpr double kDefaultBrightness = 10;
  static constexpr double kDefaultKelvin = 5000;
  static constexpr char kBacklightSuffix[] = "-backlight";

  // The manager and the clock must outlive the provider; loops and writers run on `executor`.
  // Nothing is contacted before Start. A null discovery or link opener is an argument error
  // naming "discovery" or "linkOpener". Light list changes and device states are applied at once
  // on the loop's thread.
  LitraLightProvider(core::LightManager& manager, std::shared_ptr<ILitraDiscovery> discovery,
                     LitraLinkOpener link_opener, core::Executor executor, core::IClock& clock,
                     Options options = {});
  ~LitraLightProvider();
  LitraLightProvider(const LitraLightProvider&) = delete;
  LitraLightProvider& operator=(const LitraLightProvider&) = delete;

  // Starts the sweep loop (its first sweep at once) and the refresh loop, once; later calls do
  // nothing.
  void Start();
  // Stops both loops, waits for them and for entries still being disposed, then disposes every
  // entry. The lights stay in the light list. Must run before destruction.
  core::Task<void> DisposeAsync();

  // The ids of the devices that have an entry now, in id order.
  std::vector<std::string> DeviceIds() const;

 private:
  struct BacklightEntry {
    std::shared_ptr<LitraBacklight> light;
    std::shared_ptr<LitraBacklightWriter> writer;
    LitraBacklightFeatures features;
    // Only the refresh of this entry touches these; refreshes of one entry never overlap.
    std::optional<std::string> last_reply;
    std::optional<std::string> last_failure;
  };
  struct Entry {
    std::shared_ptr<LitraLight> light;
    std::shared_ptr<LitraLightWriter> writer;
    std::shared_ptr<ILitraLink> link;  // owned by the entry
    LitraModel model;
    LitraDevice device;
    std::shared_ptr<BacklightEntry> backlight;
    bool retry_backlight = false;
    bool HasAnyOutstanding() const;
  };
  struct Adoption {
    std::shared_ptr<BacklightEntry> backlight;
    bool retry = false;
  };

  friend lights::kit::SweptDevices<LitraLightProvider, Entry>;

  core::Task<void> SweepAsync(core::CancellationToken stop);
  void SweepFailed(std::exception_ptr failure) const;
  core::Task<void> SetUpAsync(LitraDevice device, LitraModel model, core::CancellationToken stop);
  core::Task<LitraReadState> SafeReadAsync(std::string id, std::shared_ptr<ILitraLink> link,
                                           LitraModel model, core::CancellationToken stop);
  core::Task<Adoption> TryCreateBacklightAsync(LitraDevice device, std::shared_ptr<ILitraLink> link,
                                               LitraModel model, core::CancellationToken stop);
  core::Task<void> RetryBacklightAsync(LitraDevice device, std::shared_ptr<const Entry> entry,
                                       core::CancellationToken stop);
  core::Task<void> RefreshOneAsync(std::shared_ptr<const Entry> entry,
                                   core::CancellationToken stop);
  static core::Task<void> DisposeEntryAsync(std::shared_ptr<const Entry> entry);
  static core::Task<void> DisposePartsAsync(std::string id,
                                            std::shared_ptr<LitraLightWriter> writer,
                                            std::shared_ptr<LitraBacklightWriter> backlight,
                                            std::shared_ptr<ILitraLink> link);
  // Reports a failure sighting, nothing for the mock device.
  static void ReportFailure(const std::shared_ptr<core::ILightSightings>& sightings,
                            const std::optional<LitraDevice>& device, core::SightingStage stage,
                            std::exception_ptr failure);
  std::function<void(std::exception_ptr)> WriteFailureReporter(const LitraDevice& device) const;

  core::LightManager& manager_;
  const std::shared_ptr<ILitraDiscovery> discovery_;
  const LitraLinkOpener link_opener_;
  const core::Executor executor_;
  core::IClock& clock_;
  const Options options_;
  lights::kit::SweptDevices<LitraLightProvider, Entry>
      devices_;  // last: the loops end before anything they use goes
};

}  // namespace lumora::litra
