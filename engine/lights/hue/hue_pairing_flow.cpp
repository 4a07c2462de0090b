/*
 * Pairs with a Hue bridge: searches for candidates, identifies the chosen one, asks it for a key
 * until its button is pressed, and hands the resulting record to the adopt function. All outside
 * work comes in as functions and discoveries given to the constructor, which lets HueMockPairing
 * run the same flow on canned answers. Each pairing runs under a step from flow_.Begin, and every
 * later state is set with that step. Failures end as a state with a message, and are also sent to
 * the sightings sink if there is one.
 */
#include "engine/lights/hue/hue_pairing_flow.h"

#include <atomic>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/unicode_space.h"
#include "engine/base/text/utf16_units.h"
#include "engine/base/text/utf8.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/hue/hue_maker.h"
#include "engine/lights/kit/canned_discovery.h"

namespace lumora::hue {

// Builds the name the bridge stores for this app. For example " Living#Room " loses its '#', then
// the blanks at both ends, and becomes "lumora#LivingRoom".
std::string HuePairingFlow::DeviceTypeFor(const std::string& device_name) {
  std::u32string kept;
  for (std::string_view rest = device_name; !rest.empty();) {
    const text::Utf8Sequence next = text::DecodeUtf8(rest);
    rest.remove_prefix(next.length);
    const char32_t c = next.code_point;
    // The '#' separates the app from the device in the result, so the device part must not hold
    // another. Control characters and bytes that are not valid UTF-8 are dropped as well; the
    // input has already moved on, so skipping cannot stall the loop.
    if (!next.well_formed || c == '#' || c <= 0x1f || (c >= 0x7f && c <= 0x9f)) continue;
    kept.push_back(c);
  }
  while (!kept.empty() && text::IsUnicodeWhiteSpace(kept.front())) kept.erase(kept.begin());
  while (!kept.empty() && text::IsUnicodeWhiteSpace(kept.back())) kept.pop_back();
  // Reached for an empty name and also for one made up only of dropped characters and blanks.
  if (kept.empty()) return "lumora#device";
  std::string type;
  for (const char32_t c : kept) text::AppendUtf8(type, c);
  // The limit counts UTF-16 units of the device part, not bytes: a name of 25 plain letters keeps
  // its first 19, and the prefix comes on top.
  return "lumora#" + text::CutToUtf16Units(std::move(type), 19);
}

HuePairingFlow::HuePairingFlow(Adopt adopt, std::shared_ptr<IHueDiscovery> discovery,
                               std::shared_ptr<IHueDiscovery> cloud, const std::string& device_name,
                               core::IClock& clock, Identify identify, Register do_register,
                               std::shared_ptr<core::ILightSightings> sightings)
    : CandidatePairingFlow({.searching = "Looking for Hue bridges…",
                            .none_found = "No Hue bridge found. Check it is on and on this "
                                          "network, or enter its address.",
                            .fault_trace = "[Hue] pairing step faulted: "},
                           &HueMdns::KeyOf),
      adopt_(std::move(adopt)),
      discovery_(std::move(discovery)),
      cloud_(std::move(cloud)),
      device_type_(DeviceTypeFor(device_name)),
      clock_(clock),
      identify_(std::move(identify)),
      register_(std::move(do_register)),
      sightings_(std::move(sightings)) {
  // These four are needed by every search or pairing. The cloud discovery and the sightings may be
  // null and are checked where they are used.
  if (!adopt_) throw std::invalid_argument("adopt");
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!identify_) throw std::invalid_argument("identify");
  if (!register_) throw std::invalid_argument("register");
}

void HuePairingFlow::Report(core::SightingKind kind, std::optional<std::string> model,
                            std::exception_ptr failure) {
  if (!sightings_) return;
  sightings_->Report(core::LightBrand::Hue, kind, std::move(model), core::SightingStage::Pairing,
                     nullptr, std::move(failure));
}

void HuePairingFlow::ReportFailure(const HuePairingException& e,
                                   const std::optional<HueBridgeIdentity>& identity) {
  // An unsupported model is reported as its own kind, without the exception. Anything else counts
  // as failed, names the model only if the bridge had been identified, and prefers the inner cause
  // to the exception wrapped around it.
  if (e.UnsupportedModel()) return Report(core::SightingKind::Unsupported, e.UnsupportedModel());
  Report(core::SightingKind::Failed,
         identity ? std::optional<std::string>(identity->ModelId) : std::nullopt,
         e.Inner() ? e.Inner() : std::make_exception_ptr(e));
}

core::Task<void> HuePairingFlow::SearchAsync() {
  return SearchStepAsync(
      [this](core::CancellationToken token) -> core::Task<std::vector<HueDiscoveredBridge>> {
        std::vector<HueDiscoveredBridge> found =
            co_await discovery_->DiscoverAsync(kSearchWindow, token);
        // The cloud is asked only after the local search came back empty, and gets a full window
        // of its own, so a search without a local result may take two windows.
        if (found.empty() && cloud_) found = co_await cloud_->DiscoverAsync(kSearchWindow, token);
        co_return found;
      });
}

core::Task<void> HuePairingFlow::PairAsync(std::string address) {
  address = std::string(text::TrimAsciiSpace(address));
  const core::CancellationSource step =
      flow_.Begin(HuePairingState::Connecting, "Connecting to " + address + "…");
  const core::CancellationToken token = step.Token();
  // Declared outside the try so that the handler below can still name the model when a later step
  // fails.
  std::optional<HueBridgeIdentity> identity;
  try {
    identity = co_await identify_(address, token);
    flow_.Set(step, HuePairingState::WaitingForButton,
              "Press the round button on top of " + identity->Name + ".");
    // The time for the button starts only after the bridge has answered, so a slow connection does
    // not shorten it.
    const core::TimePoint deadline = clock_.Now() + kButtonTime;
    // The deadline is checked before each try, not during one, so a registration begun just in
    // time still counts if it ends late.
    while (clock_.Now() < deadline) {
      const std::optional<HueRegisterSuccess> success =
          co_await register_(address, *identity, device_type_, token);
      // An empty result means there is no key yet and the loop tries again after a pause; real
      // errors arrive as exceptions.
      if (success) {
        HueBridgeRecord record;
        record.BridgeId = identity->BridgeId;
        record.Address = address;
        record.AppKey = success->Username.value_or("");
        record.ClientKey = success->ClientKey;
        record.PinnedThumbprint = identity->PinnedThumbprint;
        // The registration may have succeeded just as the step was cancelled. Stopping here keeps
        // a pairing that was given up from being saved.
        if (step.IsCancellationRequested()) co_return;
        // The failure is caught as a value so that it gets its own message. Left to the handlers
        // below, it would look as if the pairing itself had failed, though the bridge has already
        // given out a key.
        const std::exception_ptr adopt_failure =
            co_await core::FailureOf(adopt_(std::move(record), token));
        if (adopt_failure) {
          const std::string message = core::ExceptionMessage(adopt_failure, "unknown failure");
          core::Trace::WriteLine("[Hue] adopting bridge " + identity->BridgeId +
                                 " failed: " + message);
          Report(core::SightingKind::Failed, identity->ModelId, adopt_failure);
          flow_.Set(step, HuePairingState::Failed,
                    "Paired, but the bridge couldn't be saved: " + message);
          co_return;
        }
        const std::string name = identity->Name;
        flow_.Set(step, HuePairingState::Paired,
                  "Paired with " + name + ". Its lights will appear in a moment.",
                  [&](HuePairingSnapshot& f) { f.PairedName = name; });
        co_return;
      }
      co_await core::Delay(clock_, kRetryPause, token);
    }
    // Running out of time has no exception to pass on, so only the model is reported.
    Report(core::SightingKind::Failed, identity->ModelId);
    flow_.Set(step, HuePairingState::Failed, "Timed out waiting for the bridge button. Try again.");
  } catch (const HuePairingException& e) {
    ReportFailure(e, identity);
    flow_.Set(step, HuePairingState::Failed, e.what());
  } catch (const core::OperationCanceled&) {
    // A cancelled step ends quietly, without a new state. A cancellation that did not come from
    // this step is handled like any other fault.
    if (step.IsCancellationRequested()) co_return;
    Faulted(step, std::current_exception());
  } catch (...) {
    Faulted(step, std::current_exception());
  }
}

// Builds an ordinary HuePairingFlow whose outside functions are canned, so the states and messages
// are those of the real flow. The functions keep references to mode and clock, which must outlive
// the flow.
std::shared_ptr<HuePairingFlow> HueMockPairing::Create(
    core::MockPairingMode& mode, std::function<void(std::function<void()>)> dispatch,
    core::IClock& clock, std::shared_ptr<core::ILightSightings> sightings) {
  // Without a dispatcher the work runs directly on the caller.
  if (!dispatch) dispatch = [](const std::function<void()>& f) { f(); };
  const core::Duration pace = mode.StepDelay();
  // Saves no record: adopting the canned bridge just adds two lights to the mock mode.
  auto adopt = [&mode, dispatch](HueBridgeRecord, core::CancellationToken) -> core::Task<void> {
    dispatch([&mode] {
      mode.AddPairedLight(core::LightBrand::Hue,
                          core::BrandNames::ModelName(kMaker.brand.name, "color lamp"));
      mode.AddPairedLight(core::LightBrand::Hue,
                          core::BrandNames::ModelName(kMaker.brand.name, "ambiance lamp"));
    });
    co_return;
  };
  auto identify = [&clock, pace](std::string,
                                 core::CancellationToken token) -> core::Task<HueBridgeIdentity> {
    co_await core::Delay(clock, pace, token);
    co_return HueBridgeIdentity{.BridgeId = kBridgeId,
                                .Name = kName,
                                .ModelId = "BSB002",
                                .SoftwareVersion = HueBridgeProbe::kMinimumFirmware};
  };
  // Lives as long as the flow: a cancelled pairing's attempts still count.
  auto attempts = std::make_shared<std::atomic<int>>(0);
  auto do_register = [attempts](
                         std::string, HueBridgeIdentity, std::string,
                         core::CancellationToken) -> core::Task<std::optional<HueRegisterSuccess>> {
    // Every third attempt succeeds: 1 and 2 act as if the button was not pressed, 3 gives the key.
    // As the count goes on across pairings, one cancelled after a single attempt lets the next
    // succeed on its second.
    if (++*attempts % 3 != 0) co_return std::nullopt;
    co_return HueRegisterSuccess{.Username = "mock-app-key", .ClientKey = "mock-client-key"};
  };
  // The null cloud discovery leaves the canned bridge as the only candidate, and the name "mock"
  // becomes the device type "lumora#mock".
  return std::make_shared<HuePairingFlow>(
      std::move(adopt),
      std::make_shared<lights::kit::CannedDiscovery<IHueDiscovery, HueDiscoveredBridge>>(
          clock, pace, std::vector<HueDiscoveredBridge>{{kBridgeId, kAddress, kName}}),
      nullptr, "mock", clock, std::move(identify), std::move(do_register), std::move(sightings));
}

}  // namespace lumora::hue
