// The notice that a light seen on the network can only be controlled over USB: its title while
// the user has not dismissed it and such a light is not present over USB, and an event when a
// sighting it is about arrives.
#pragma once

#include <memory>
#include <string>

#include "engine/base/runtime/event.h"
#include "engine/core/model/brand_names.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/settings/settings_service.h"
#include "engine/telemetry/light_sightings.h"

namespace lumora::facade {

class UsbOnlyNotice {
 public:
  static constexpr char kDismissedKey[] = "Lights_UsbOnlyNoticeDismissed";

  // Settings and lights must outlive the notice. Listens to the collector's sightings until
  // Stop or destruction. The title names the brand as `brands` does (the makers' names).
  UsbOnlyNotice(core::ISettingsService& settings, std::shared_ptr<telemetry::LightSightings> seen,
                core::LightManager& lights, core::BrandNames brands);
  ~UsbOnlyNotice() { Stop(); }
  UsbOnlyNotice(const UsbOnlyNotice&) = delete;
  UsbOnlyNotice& operator=(const UsbOnlyNotice&) = delete;

  // Empty when dismissed or about no light.
  std::string Title();
  void Dismiss();
  // A sighting the notice is about arrived; raised on the reporting driver's thread.
  core::Event<>& Sighted() { return sighted_; }
  // No later sighting raises Sighted.
  void Stop() { seen_subscription_.Reset(); }

 private:
  core::ISettingsService& settings_;
  const std::shared_ptr<telemetry::LightSightings> seen_;
  core::LightManager& lights_;
  const core::BrandNames brands_;
  core::Event<> sighted_;
  core::Subscription seen_subscription_;
};

}  // namespace lumora::facade
