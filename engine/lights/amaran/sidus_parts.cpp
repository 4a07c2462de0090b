#include "engine/lights/amaran/sidus_parts.h"

#include <utility>

#include "engine/lights/amaran/amaran_identity.h"

namespace lumora::amaran {

lights::PairingFlowRegistration BuildSidusRegistration(const lights::MakerServices& services,
                                                       std::shared_ptr<void> owner,
                                                       AmaranLightProvider& provider) {
  // One client serves sign-in, refresh and the pack; it makes no connection before a request.
  std::shared_ptr<http::IHttpClient> http = services.http.Make({.timeout = kSidusTimeout});
  const SidusHosts hosts = SidusHosts::From(*services.settings);
  auto tokens =
      std::make_shared<SettingsSidusTokenProvider>(services.settings, services.credentials);
  auto target = ImportTargetOf(std::move(owner), provider);
  auto import = std::make_shared<SidusImportService>(
      std::make_shared<const SidusClient>(http, hosts, services.sightings), tokens, target,
      [settings = services.settings] { return AmaranSourceAddress(*settings); });
  auto sign_in = std::make_shared<SidusSignInService>(
      std::make_shared<const SidusLoginClient>(http, hosts), tokens, std::move(import),
      [settings = services.settings] { return AmaranDeviceUid(*settings); }, services.clock);
  auto host =
      std::make_shared<SidusHost>(std::move(sign_in), tokens, std::move(target),
                                  services.mock_pairing, *services.settings, services.clock);
  // The host picks the mock account itself, so the real and the mock flow are the same.
  return {.family = SidusHost::kFamily,
          .fault_tag = SidusHost::kFaultTag,
          .real = host,
          .make_mock = [host] { return host; },
          .before_mock_switch = [host](bool on) { host->BeforeMockSwitch(on); },
          .after_mock_switch = [host](bool on) { host->AfterMockSwitch(on); }};
}

}  // namespace lumora::amaran
