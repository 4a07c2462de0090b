// The one owner of Neewer Bluetooth LE lights. Every advertisement with a Neewer name is
// classified with the model catalogue and, when the model can be driven, adopted as a light with
// its own writer. Each light's link loop connects only while the light is wanted, holds the link
// until it is idle or drops, polls the power state, and reconnects with a doubling back-off.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/light_link_activity.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/links/readback_token.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/neewer/neewer_light.h"
#include "engine/lights/neewer/neewer_model.h"
#include "engine/lights/neewer/neewer_sightings.h"
#include "engine/net/ble/neewer_transport.h"

namespace lumora::neewer {

enum class NeewerShape { Daylight, White, TintableWhite, Colour, TintableColour };

struct NeewerProviderOptions {
  // Runs each change of the light list and each state handed to a light; empty: at once.
  std::function<void(const std::function<void()>&)> dispatch;
  core::Duration reconnect_delay = std::chrono::seconds(2);
  core::Duration longest_backoff = std::chrono::seconds(30);
  core::Duration poll_interval = std::chrono::seconds(5);
  // None: a keeper of the provider's own, woken as by an interactive launch.
  std::shared_ptr<core::LightLinkActivity> activity;
  core::IdleReleasePolicy idle_policy{std::chrono::seconds(60), std::chrono::seconds(300)};
  // None: the engine's shared collector.
  std::shared_ptr<core::ILightSightings> sightings;
};

class NeewerLightProvider {
 public:
  using Dispatcher = std::function<void(const std::function<void()>&)>;

  using Options = NeewerProviderOptions;

  // Nothing happens before Start. The clock and the light list outlive the provider.
  NeewerLightProvider(core::LightManager& lights, std::shared_ptr<net::INeewerTransport> transport,
                      std::shared_ptr<core::ISettingsService> settings, core::Executor executor,
                      core::IClock& clock, Options options = {});
  ~NeewerLightProvider();
  NeewerLightProvider(const NeewerLightProvider&) = delete;
  NeewerLightProvider& operator=(const NeewerLightProvider&) = delete;

  // Subscribes to a new scanner and starts scanning; only the first call does anything.
  void Start();
  // Stops every loop and link; the lights stay in the light list.
  core::Task<void> DisposeAsync();

  // "neewer-" and the device id without its colons, made key-safe.
  static std::string LightIdFor(std::string_view device_id);
  static NeewerShape ShapeOf(const NeewerModel& model);
  static std::shared_ptr<const NeewerAdvertPayload> AdvertOf(const NeewerAdvertisement& ad);
  // Light ids of the older form, with the colons of a MAC-form device id, in any settings text.
  static std::string MigrateLegacyIds(std::string_view text);

  // The adopted light of a device (tests and diagnostics).
  std::shared_ptr<NeewerFixtureLight> LightOf(const std::string& device_id) const;

 private:
  struct Entry;

  void OnFound(const NeewerAdvertisement& ad);
  void Adopt(const NeewerAdvertisement& ad);
  core::Task<void> LinkLoopAsync(std::string device_id, std::shared_ptr<Entry> entry);
  core::Task<bool> HoldLinkAsync(std::string device_id, std::shared_ptr<Entry> entry,
                                 std::shared_ptr<net::INeewerBleLink> link);
  core::Task<void> PowerPollLoopAsync(std::string device_id, std::shared_ptr<Entry> entry,
                                      core::CancellationToken token);
  void OnLinkDropped(const std::string& device_id, const std::shared_ptr<Entry>& entry,
                     const std::shared_ptr<core::CancellationSource>& drop);
  void OnPowerReport(const std::shared_ptr<Entry>& entry, const std::vector<std::uint8_t>& bytes);
  bool IsCurrent(const std::string& device_id, const std::shared_ptr<Entry>& entry) const;
  void ReportSighting(core::SightingKind kind, std::optional<std::string> model,
                      core::SightingStage stage, std::shared_ptr<const NeewerAdvertPayload> payload,
                      std::exception_ptr failure) const;

  core::LightManager& lights_;
  const std::shared_ptr<net::INeewerTransport> transport_;
  const std::shared_ptr<core::ISettingsService> settings_;
  const core::Executor executor_;
  core::IClock& clock_;
  const Options options_;
  const Dispatcher dispatch_;
  const std::shared_ptr<core::LightLinkActivity> activity_;

  mutable std::mutex mu_;
  bool started_ = false;
  bool disposing_ = false;
  // A null entry is a placeholder: the device's light is being built.
  std::map<std::string, std::shared_ptr<Entry>> devices_;
  std::set<std::string> reported_;
  std::shared_ptr<net::INeewerScanner> scanner_;
  core::Subscription found_;

  core::TaskScope scope_;
};

}  // namespace lumora::neewer
