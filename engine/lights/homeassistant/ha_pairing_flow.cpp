/*
 * Runs the pairing steps for a Home Assistant server, real and mock. PairAsync cleans the input,
 * signs in through a callback to learn the server's name, picks a server ID and hands the finished
 * record to another callback that saves it. Each stage publishes its state through the shared flow
 * object, tied to a step whose cancellation marks the work as outdated. The mock flow runs the
 * same code with canned callbacks and discovery.
 */
#include "engine/lights/homeassistant/ha_pairing_flow.h"

#include <openssl/rand.h>

#include <algorithm>

#include "engine/base/json/json_error.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/text/hex_digits.h"
#include "engine/core/log/trace.h"
#include "engine/lights/homeassistant/ha_entity_payload.h"
#include "engine/lights/homeassistant/ha_errors.h"
#include "engine/lights/homeassistant/ha_url.h"
#include "engine/lights/kit/canned_discovery.h"
#include "engine/net/websocket/web_socket_error.h"

namespace lumora::homeassistant {

namespace {

// Blank input works through the npos values: the first erase removes everything, and in the second
// npos + 1 wraps to 0, which erases from the start of an already empty string.
std::string Trim(std::string s) {
  s.erase(0, s.find_first_not_of(" \t\r\n"));
  s.erase(s.find_last_not_of(" \t\r\n") + 1);
  return s;
}

// Whether `e` is one of the failures.
template <class... Failures>
bool IsAnyOf(const std::exception& e) {
  // A dynamic cast also matches classes derived from a listed failure, and the fold stops at the
  // first match.
  return (... || (dynamic_cast<const Failures*>(&e) != nullptr));
}

// Makes 16 random bytes into 32 lowercase hex digits. It throws when the generator fails, so a
// predictable ID is never returned.
std::string RandomId() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes");
  std::string out;
  for (unsigned char b : bytes) text::AppendLowerHex(out, b);
  return out;
}

}  // namespace

HaPairingFlow::HaPairingFlow(AddServer add_server, std::shared_ptr<IHaDiscovery> discovery,
                             SignIn sign_in, std::shared_ptr<core::ILightSightings> sightings)
    : CandidatePairingFlow(
          {.searching = "Looking for Home Assistant…",
           .none_found = "No Home Assistant found on this network. Enter its address."},
          &HaMdns::KeyOf),
      add_server_(std::move(add_server)),
      discovery_(std::move(discovery)),
      sign_in_(std::move(sign_in)),
      sightings_(std::move(sightings)) {
  // The parameters were moved from, so the members are what must be tested. The sightings may be
  // null and are checked before each report instead.
  if (!add_server_) throw std::invalid_argument("add_server");
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!sign_in_) throw std::invalid_argument("sign_in");
}

// None when the address cannot be normalised, so no link is built from unusable input.
std::optional<std::string> HaPairingFlow::TokenPage(std::string_view address) {
  const auto normal = HaUrl::Normalise(address);
  if (!normal) return std::nullopt;
  return *normal + "/profile/security";
}

core::Task<std::string> HaPairingFlow::SignInAsync(HaSessionEnvironment environment,
                                                   std::string address, std::string access_token,
                                                   core::CancellationToken token) {
  core::CancellationSource limit = core::CancellationSource::Linked({token});
  // The limit covers the connection attempt. When it expires, the linked source is cancelled but
  // the caller's own token is not, and PairAsync uses that difference to tell a timeout from a
  // superseded step.
  limit.CancelAfter(*environment.clock, std::chrono::seconds(15));
  auto session =
      co_await HaWebSocketSession::ConnectAsync(address, access_token, limit.Token(), environment);
  // Taken into a local string first, since the session is disposed before the name is returned.
  std::string name = session->LocationName();
  co_await session->DisposeAsync();
  co_return name;
}

core::Task<void> HaPairingFlow::SearchAsync() {
  return SearchStepAsync([this](core::CancellationToken token) {
    return discovery_->DiscoverAsync(kSearchWindow, std::move(token));
  });
}

core::Task<void> HaPairingFlow::PairAsync(std::string address, std::string token) {
  // Trimmed before the empty check below, so a token of only spaces or line breaks is refused
  // without contacting the server.
  token = Trim(std::move(token));
  const auto normal = HaUrl::Normalise(address);
  if (!normal) {
    // Uses Begin rather than Set because no step exists yet in this call; a refused address
    // therefore also replaces whatever step was running.
    flow_.Begin(
        HaPairingState::Failed,
        "Enter the address of your Home Assistant, such as homeassistant.local or 192.168.1.20.");
    co_return;
  }
  if (token.empty()) {
    flow_.Begin(HaPairingState::Failed,
                "Paste a long-lived access token. Make one in Home Assistant, under your profile's "
                "Security tab.");
    co_return;
  }
  // Every later state change passes this step, which ties it to this attempt.
  const core::CancellationSource step =
      flow_.Begin(HaPairingState::Connecting, "Connecting to " + *normal + "…");
  const std::string unreachable = "Couldn't connect to Home Assistant at " + *normal +
                                  ". Check the address, and that it is on this network.";
  std::string name;
  try {
    name = co_await sign_in_(*normal, token, step.Token());
  } catch (const HaUnauthorisedException&) {
    // A refused token is reported as a failed sighting while the exception is still current, as
    // current_exception works only inside the handler.
    if (sightings_) {
      sightings_->Report(core::LightBrand::HomeAssistant, core::SightingKind::Failed, std::nullopt,
                         core::SightingStage::Pairing, nullptr, std::current_exception());
    }
    flow_.Set(
        step, HaPairingState::Failed,
        "Home Assistant didn't accept that token. Check it was copied in full, and hasn't been "
        "deleted.");
    co_return;
  } catch (const HaConnectException& e) {
    // Only a connection failure that carries a version is reported as unsupported; others just
    // show their own text.
    if (e.UnsupportedVersion() && sightings_) {
      sightings_->Report(core::LightBrand::HomeAssistant, core::SightingKind::Unsupported,
                         std::nullopt, core::SightingStage::Pairing,
                         HaEntityPayload::Create(std::nullopt, std::nullopt, std::nullopt,
                                                 std::nullopt, e.UnsupportedVersion()),
                         nullptr);
    }
    flow_.Set(step, HaPairingState::Failed, e.what());
    co_return;
  } catch (const core::OperationCanceled&) {
    // A cancelled step has been replaced, so it leaves quietly without writing over the newer
    // state.
    if (step.IsCancellationRequested()) co_return;
    flow_.Set(step, HaPairingState::Failed, unreachable);  // the sign-in's own time limit
    co_return;
  } catch (const std::exception& e) {
    // Known connection, protocol and command failures share the plain address advice; anything
    // else shows its own message, so an unexpected fault is not passed off as a network problem.
    flow_.Set(step, HaPairingState::Failed,
              IsAnyOf<net::WebSocketError, HaIoError, json::JsonError, HaCommandException,
                      HaInvalidOperation, HaCommandTimeout>(e)
                  ? unreachable
                  : std::string("Something went wrong: ") + e.what());
    co_return;
  }
  // The sign-in can succeed just as the step is cancelled. Stopping here keeps an abandoned
  // attempt from saving a server.
  if (step.IsCancellationRequested()) co_return;
  HaServerRecord record;
  // Looks for the address among the found servers and copies the ID out inside the callback, while
  // the snapshot may be read. Only a candidate with exactly the normalised address and an ID of
  // its own matches.
  flow_.View([&](const HaPairingSnapshot& f) {
    const auto match = std::find_if(f.Candidates.begin(), f.Candidates.end(), [&](const auto& c) {
      return c.Url == *normal && c.ServerId.has_value();
    });
    if (match != f.Candidates.end()) {
      record.ServerId = *match->ServerId;
      record.IdAdvertised = true;
    }
  });
  // A typed address that matched no candidate still needs an ID. IdAdvertised is not set for it,
  // which keeps a made-up ID distinct from one the server announced.
  if (record.ServerId.empty()) record.ServerId = RandomId();
  record.Url = *normal;
  record.Token = token;
  record.Name = name;
  try {
    co_await add_server_(record, step.Token());
  } catch (const core::OperationCanceled&) {
    // A cancellation that did not come from this step is a real failure and is raised as a fault,
    // or the page would stay at connecting.
    if (!step.IsCancellationRequested()) Faulted(step, std::current_exception());
    co_return;
  } catch (const std::exception& e) {
    core::Trace::WriteLine("[HomeAssistant] adopting " + *normal + " failed: " + e.what());
    flow_.Set(step, HaPairingState::Failed,
              std::string("Connected, but Home Assistant couldn't be saved: ") + e.what());
    co_return;
  }
  // The name is filled in through the same Set call as the Paired state.
  flow_.Set(step, HaPairingState::Paired,
            "Connected to " + name + ". Its lights will appear in a moment.",
            [&](HaPairingSnapshot& f) { f.PairedName = name; });
}

std::unique_ptr<HaPairingFlow> HaMockPairing::Create(
    core::MockPairingMode& mode, HaDispatch dispatch, core::IClock& clock,
    std::shared_ptr<core::ILightSightings> sightings) {
  // With no dispatcher given, the mock lights are added inline on whichever thread runs the
  // callback.
  if (!dispatch) dispatch = [](const std::function<void()>& f) { f(); };
  // Read once, so a later change of the mode's delay does not affect this flow.
  const core::Duration delay = mode.StepDelay();
  auto add = [&mode, dispatch](HaServerRecord, core::CancellationToken) -> core::Task<void> {
    dispatch([&] {
      mode.AddPairedLight(core::LightBrand::HomeAssistant, "Desk lamp");
      mode.AddPairedLight(core::LightBrand::HomeAssistant, "Ceiling");
    });
    co_return;
  };
  // Ignores the address and token, so any input that passes PairAsync's own checks pairs. The wait
  // observes the token, so a cancelled step ends it early.
  auto sign_in = [&clock, delay](std::string, std::string,
                                 core::CancellationToken token) -> core::Task<std::string> {
    co_await core::Delay(clock, delay, token);
    co_return "Mock Home";
  };
  return std::make_unique<HaPairingFlow>(
      std::move(add),
      std::make_shared<lights::kit::CannedDiscovery<IHaDiscovery, HaDiscoveredServer>>(
          clock, delay,
          std::vector<HaDiscoveredServer>{{kServerId, kUrl, "Mock Home", std::nullopt}}),
      std::move(sign_in), std::move(sightings));
}

}  // namespace lumora::homeassistant
