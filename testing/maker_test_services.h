// The engine's services as the facade hands them to a maker's factory, for that maker's tests:
// in-memory settings and credentials, a light list, mock pairing and a sightings slot that reports
// to `collector`. The test owns the runtime, the clock and the HTTP factory (a NoHttpFactory for a
// maker that speaks no HTTP), declared before this so that they outlive the lights, and sets what
// its maker needs besides on what Services() returns (Bluetooth, the mesh, mDNS, its environment).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/maker.h"
#include "engine/net/credentials/in_memory_credential_store.h"
#include "testing/in_memory_settings.h"
#include "testing/recording_sightings.h"

namespace lumora::testing {

struct MakerTestServices {
  MakerTestServices(core::Runtime& runtime, core::IClock& clock, http::IHttpClientFactory& http)
      : runtime(runtime), clock(clock), http(http) {
    sightings->Set(collector);
  }

  lights::MakerServices Services() {
    return {.runtime = runtime,
            .clock = clock,
            .http = http,
            .settings = settings,
            .credentials = credentials,
            .lights = lights,
            .sightings = sightings,
            .bluetooth = nullptr,
            .link_activity = activity,
            .mock_pairing = mock_pairing,
            .environment = [](std::string_view) -> std::optional<std::string> { return {}; }};
  }

  // The ids of the listed lights, in the list's order.
  std::vector<std::string> Ids() const {
    std::vector<std::string> ids;
    const auto snapshot = lights.Snapshot();
    for (const auto& light : *snapshot) ids.push_back(light->Id());
    return ids;
  }

  core::Runtime& runtime;
  core::IClock& clock;
  http::IHttpClientFactory& http;
  std::shared_ptr<InMemorySettingsService> settings = std::make_shared<InMemorySettingsService>();
  std::shared_ptr<net::InMemoryCredentialStore> credentials =
      std::make_shared<net::InMemoryCredentialStore>();
  core::LightManager lights{[](std::string_view) {}};
  core::MockPairingMode mock_pairing{lights, *settings, true};
  std::shared_ptr<core::LightLinkActivity> activity =
      std::make_shared<core::LightLinkActivity>(clock);
  std::shared_ptr<core::LightSightingsSlot> sightings =
      std::make_shared<core::LightSightingsSlot>();
  std::shared_ptr<RecordingSightings> collector = std::make_shared<RecordingSightings>();
};

}  // namespace lumora::testing
