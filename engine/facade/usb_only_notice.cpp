/*
 * Works out the title afresh on each call from the dismissal flag, the collected sightings and a
 * snapshot of the lights, so a light plugged in later or a dismissal needs no update here. The
 * subscription made in the constructor only filters sightings and raises the event.
 */
#include "engine/facade/usb_only_notice.h"

#include <utility>
#include <vector>

#include "engine/core/links/usb_only_light_notice.h"

namespace lumora::facade {

UsbOnlyNotice::UsbOnlyNotice(core::ISettingsService& settings,
                             std::shared_ptr<telemetry::LightSightings> seen,
                             core::LightManager& lights, core::BrandNames brands)
    : settings_(settings), seen_(std::move(seen)), lights_(lights), brands_(std::move(brands)) {
  seen_subscription_ = seen_->Seen().Subscribe([this](const telemetry::LightSighting& sighting) {
    if (core::UsbOnlyLightNotice::IsAbout(&sighting)) sighted_.Raise();
  });
}

std::string UsbOnlyNotice::Title() {
  if (settings_.Get(kDismissedKey, false)) return "";
  // Kept in a local until the title is built, because sighting may point into it.
  const std::vector<telemetry::LightSighting> sightings = seen_->Sightings();
  const std::shared_ptr<const core::LightList> lights = lights_.Snapshot();
  const telemetry::LightSighting* sighting =
      core::UsbOnlyLightNotice::Unconnected(sightings, lights ? *lights : core::LightList{});
  return sighting ? core::UsbOnlyLightNotice::Title(brands_, *sighting) : "";
}

void UsbOnlyNotice::Dismiss() { settings_.Set(kDismissedKey, true); }

}  // namespace lumora::facade
