// Adding a Home Assistant server from the app's pairing page: a search for servers, then an
// address and a long-lived access token checked by one sign-in and handed to the provider. Every
// step cancels the one before it, and a cancelled step's late result never shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/homeassistant/ha_discovery.h"
#include "engine/lights/homeassistant/ha_server_connection.h"
#include "engine/lights/homeassistant/ha_server_store.h"
#include "engine/lights/homeassistant/ha_web_socket_session.h"
#include "engine/lights/kit/pairing_page.h"

namespace lumora::homeassistant {

using HaPairingState = lights::kit::CandidatePairingStep;

// What the pairing page shows, read whole under the flow's lock.
using HaPairingSnapshot = lights::kit::CandidatePairingSnapshot<HaPairingState, HaDiscoveredServer>;

// The saved servers among the candidates are marked (lights::kit::PairedMarks).
class HaPairingFlow final
    : public lights::kit::CandidatePairingFlow<HaPairingState, HaDiscoveredServer,
                                               const HaDiscoveredServer&> {
 public:
  using AddServer = std::function<core::Task<void>(HaServerRecord, core::CancellationToken)>;
  using SignIn = std::function<core::Task<std::string>(std::string address, std::string token,
                                                       core::CancellationToken)>;
  static constexpr core::Duration kSearchWindow = std::chrono::seconds(3);

  HaPairingFlow(AddServer add_server, std::shared_ptr<IHaDiscovery> discovery, SignIn sign_in,
                std::shared_ptr<core::ILightSightings> sightings);

  core::Task<void> SearchAsync();
  core::Task<void> PairAsync(std::string address, std::string token);
  static std::optional<std::string> TokenPage(std::string_view address);
  // Signs in under a 15 s limit joined with `token`, reads the location name, closes.
  static core::Task<std::string> SignInAsync(HaSessionEnvironment environment, std::string address,
                                             std::string access_token,
                                             core::CancellationToken token);

 private:
  AddServer add_server_;
  std::shared_ptr<IHaDiscovery> discovery_;
  SignIn sign_in_;
  std::shared_ptr<core::ILightSightings> sightings_;
};

// The flow of mock pairing mode: one canned server, a canned sign-in, and two mock lights.
class HaMockPairing {
 public:
  static constexpr char kServerId[] = "4d6f636b486f6d65417373697374616e";
  static constexpr char kUrl[] = "http://192.0.2.123:8123";

  // The mode and the clock outlive the flow.
  static std::unique_ptr<HaPairingFlow> Create(core::MockPairingMode& mode, HaDispatch dispatch,
                                               core::IClock& clock,
                                               std::shared_ptr<core::ILightSightings> sightings);
};

}  // namespace lumora::homeassistant
