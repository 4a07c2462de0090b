// Makes the Elgato lights attached over USB appear in the light list and keeps them in step: a
// sweep of the attached devices (the next 3 s after the last) adds a light for each new device
// with a usable serial and removes the light of a device that went away or moved to another
// path; a refresh every 5 s reads every light's power limit and state back through its gate.
// Enumeration and every exchange run on the blocking pool.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/elgato/elgato_light.h"
#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/lights/elgato/elgato_model.h"
#include "engine/lights/elgato/elgato_sightings.h"
#include "engine/lights/elgato/usb/elgato_usb_client.h"
#include "engine/lights/elgato/usb/elgato_usb_discovery.h"
#include "engine/lights/elgato/usb/elgato_usb_link.h"
#include "engine/lights/kit/swept_devices.h"

namespace lumora::elgato {

using ElgatoUsbLinkFactory =
    std::function<std::shared_ptr<IElgatoUsbLink>(const ElgatoUsbDevice& device)>;

struct ElgatoUsbLightProviderOptions {
  core::Duration sweep_interval = std::chrono::seconds(3);
  core::Duration refresh_interval = std::chrono::seconds(5);
  std::shared_ptr<core::ILightSightings> sightings;  // required: the engine's sightings slot
};

class ElgatoUsbLightProvider {
 public:
  using Options = ElgatoUsbLightProviderOptions;

  static constexpr double kDefaultBrightness = 10;
  static constexpr double kDefaultKelvin = 5000;

  struct Entry {
    std::shared_ptr<ElgatoLight> Light;
    std::shared_ptr<ElgatoLightWriter> Writer;
    std::shared_ptr<IElgatoUsbLink> Link;  // owned by the entry
    std::shared_ptr<ElgatoUsbClient> Client;
    std::string DevicePath;
    std::shared_ptr<const ElgatoUsbPayload> Payload;
  };

  // The manager and the clock must outlive the provider. Loops and writers run on `executor`,
  // enumeration on `blocking`. Nothing is contacted before Start. A null discovery or link
  // factory, or no sightings, is an argument error naming it. Light list changes and device
  // states are applied at once on the loop's thread.
  ElgatoUsbLightProvider(core::LightManager& manager,
                         std::shared_ptr<IElgatoUsbDiscovery> discovery,
                         ElgatoUsbLinkFactory link_factory, core::Executor executor,
                         core::Executor blocking, core::IClock& clock, Options options = {});
  ~ElgatoUsbLightProvider();
  ElgatoUsbLightProvider(const ElgatoUsbLightProvider&) = delete;
  ElgatoUsbLightProvider& operator=(const ElgatoUsbLightProvider&) = delete;

  // Starts the sweep loop (its first sweep at once) and the refresh loop, once; later calls, and
  // calls once disposal began, do nothing.
  void Start();
  // Stops both loops, waits for them, then disposes every entry. The lights stay in the list.
  core::Task<void> DisposeAsync();

  // "elgato-" and the serial as reported, when the serial is ASCII letters and digits only.
  static std::optional<std::string> IdFor(const ElgatoUsbDevice& device);
  static std::string NameFor(const std::optional<AccessoryInfo>& info,
                             const std::optional<ElgatoModel>& model);

  std::vector<std::string> Ids() const;

 private:
  friend lights::kit::SweptDevices<ElgatoUsbLightProvider, Entry>;

  core::Task<void> SweepAsync(core::CancellationToken stop);
  void SweepFailed(std::exception_ptr failure) const;
  core::Task<void> AddAsync(std::string id, ElgatoUsbDevice device, core::CancellationToken stop);
  core::Task<void> RefreshOneAsync(std::shared_ptr<const Entry> entry,
                                   core::CancellationToken stop);
  static core::Task<void> DisposeEntryAsync(std::shared_ptr<const Entry> entry);
  void Report(core::SightingKind kind, std::optional<std::string> model, core::SightingStage stage,
              std::shared_ptr<const core::SightingPayload> payload,
              std::exception_ptr failure) const;

  core::LightManager& manager_;
  const std::shared_ptr<IElgatoUsbDiscovery> discovery_;
  const ElgatoUsbLinkFactory link_factory_;
  const core::Executor executor_;
  const core::Executor blocking_;
  core::IClock& clock_;
  const Options options_;
  std::set<std::string> logged_serials_;  // the sweep loop's alone
  lights::kit::SweptDevices<ElgatoUsbLightProvider, Entry>
      devices_;  // last: the loops end before anything they use goes
};

}  // namespace lumora::elgato
