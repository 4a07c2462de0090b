/*
 * Turns candidate addresses into lights and poll replies into changes of those lights. TryAddAsync
 * asks a candidate for its state and info, and the normalised MAC decides between rebinding a
 * known light's client and building a new client, writer and light. RefreshOneAsync polls one
 * light at its binding's address and then applies the reply, counts a miss or unbinds the client.
 * Both work on the map inside lights_, whose lock also covers probing_ and a known light's
 * binding, and neither awaits while holding it.
 */
#include "engine/lights/wled/wled_light_provider.h"

#include <stdexcept>

#include "engine/base/text/ascii_blank.h"

namespace lumora::wled {

namespace {

using core::LightAvailability;
using core::SightingKind;
using core::SightingStage;

// Drops only the colons and leaves letter case alone, so two MACs give the same id only if both
// are in the same normalised form.
std::string Digits(const std::string& mac) {
  std::string out;
  for (char c : mac) {
    if (c != ':') out += c;
  }
  return out;
}

}  // namespace

WledLightProvider::WledLightProvider(core::LightManager& manager,
                                     std::shared_ptr<IWledDiscovery> discovery, Dispatch dispatch,
                                     core::Executor executor, core::IClock& clock, Options options)
    : manager_(manager),
      discovery_(std::move(discovery)),
      dispatch_(dispatch ? std::move(dispatch) : [](const std::function<void()>& f) { f(); }),
      executor_(std::move(executor)),
      clock_(clock),
      options_(std::move(options)),
      lights_(*this, executor_, kRefreshSlots) {
  // The member is tested, as the parameter has been moved from and is null by now.
  if (!discovery_) throw std::invalid_argument("discovery");
  // MakeClient needs `http` only when there is no factory, so either one will do.
  if (!options_.client_factory && !options_.http) throw std::invalid_argument("http");
}

WledLightProvider::~WledLightProvider() = default;

std::string WledLightProvider::IdFor(const std::string& mac) { return "wled-" + Digits(mac); }

std::string WledLightProvider::Chosen(const std::optional<std::string>& name,
                                      const std::string& mac) {
  if (!text::IsAsciiBlank(name) && *name != "WLED") return *name;
  const std::string digits = Digits(mac);
  // "AA:BB:CC:DD:EE:FF" has 12 digits, so the cut is at 6 and gives "WLED DDEEFF". Fewer than six
  // digits are taken whole, since the unsigned subtraction would wrap.
  return "WLED " + digits.substr(digits.size() >= 6 ? digits.size() - 6 : 0);
}

std::shared_ptr<IWledClient> WledLightProvider::MakeClient(const WledDevice& device) const {
  return options_.client_factory ? options_.client_factory(device)
                                 : std::make_shared<WledClient>(options_.http, device);
}

void WledLightProvider::Report(SightingKind kind, SightingStage stage,
                               std::shared_ptr<const WledInfoPayload> payload,
                               std::exception_ptr error) const {
  if (const auto& sightings = options_.sightings) {
    sightings->Report(core::LightBrand::Wled, kind, std::nullopt, stage, std::move(payload),
                      std::move(error));
  }
}

void WledLightProvider::Start() {
  // A failed pass is tried again after the pause.
  lights_.Start(*discovery_, clock_,
                {.window = kDiscoveryWindow,
                 .pauses = {options_.empty_browse_interval, options_.browse_interval},
                 .refresh = options_.refresh_interval,
                 .tag = "wled",
                 .poll_name = "wled poll"});
}

core::Task<void> WledLightProvider::TryAddAsync(WledDevice device, core::CancellationToken token) {
  if (lights_.Disposing()) co_return;
  // The check and the insertion into probing_ share one lock, so two sightings of an address at
  // the same moment cannot both start a probe.
  const bool probe = lights_.Locked([&](const auto& lights) {
    if (device.Serial) {
      auto it = lights.find(IdFor(*device.Serial));
      if (it != lights.end()) {
        const auto binding = it->second.client->CurrentBinding();
        // A light bound at this very address needs no request. An unbound one is asked again,
        // which is how it gets its writes back.
        if (binding->IsBound && binding->Address == device.Address) return false;
      }
    }
    if (!probing_.insert(device.Address).second) return false;
    ++verifications_;
    return true;
  });
  if (!probe) co_return;
  // Clears the mark on every way out, by return or exception; a mark left behind would keep the
  // address from being probed again. It is made only after a successful insertion, so a refused
  // call does not erase the mark of the probe in progress.
  struct Unprobe {
    WledLightProvider* self;
    boost::asio::ip::address address;
    ~Unprobe() {
      self->lights_.Locked([this](auto&) { self->probing_.erase(address); });
    }
  } unprobe{this, device.Address};

  std::shared_ptr<IWledClient> client = MakeClient(device);
  std::optional<WledStateInfo> reply;
  try {
    reply = co_await client->GetStateAndInfoAsync(device.Address, token);
  } catch (const core::OperationCanceled&) {
    // Only the caller's own cancellation goes on to the caller; any other counts as a device that
    // failed.
    if (token.IsCancellationRequested()) throw;
    co_return;
  } catch (...) {
    co_return;
  }
  // Without info there is no MAC to identify the device by. A missing state is accepted and
  // handled further down.
  if (!reply || !reply->Info) co_return;
  const WledInfo& info = *reply->Info;
  std::shared_ptr<const WledInfoPayload> payload = InfoPayload(info);
  const std::optional<std::string> mac = WledMac::Normalise(info.Mac);
  if (!mac) {
    Report(SightingKind::Unsupported, SightingStage::Discovery, payload, nullptr);
    co_return;
  }
  const std::string id = IdFor(*mac);
  // Looked up again by the MAC in the reply, as the candidate may carry no serial or another one.
  // For a known light the client made for this probe is dropped, and the light's writer follows
  // because it holds the client rebound here.
  const bool known = lights_.Locked([&](auto& lights) {
    const auto it = lights.find(id);
    // Found again, perhaps at a new address: the known light's client follows it.
    if (it != lights.end()) it->second.client->Bind(device.Address);
    return it != lights.end();
  });
  if (known) co_return;
  client->Bind(device.Address);
  // The callback holds the sightings and payload themselves rather than `this`, so a late write
  // failure does not depend on the provider still existing.
  const std::shared_ptr<core::ILightSightings> fixed = options_.sightings;
  auto writer = WledLightWriter::Create(client, executor_, [fixed, payload](std::exception_ptr e) {
    if (fixed) {
      fixed->Report(core::LightBrand::Wled, SightingKind::Failed, std::nullopt,
                    SightingStage::Write, payload, std::move(e));
    }
  });
  const std::optional<int> lc = info.Leds ? info.Leds->LightCapabilities : std::nullopt;
  auto gate = std::make_shared<core::ReadbackGate>(clock_);
  auto light = WledLight::Create({.id = id,
                                  .name = Chosen(info.Name, *mac),
                                  .writer = writer,
                                  .channels = WledChannels::FromLightCapabilities(lc),
                                  .is_on = false,
                                  .serial = mac,
                                  .gate = gate,
                                  .brightness = kDefaultBrightness},
                                 clock_);
  // Without a state the light stays as created, off at kDefaultBrightness.
  if (reply->State) light->ApplyDeviceState(gate->Capture(), *reply->State);

  // The entry is kept before the manager shows the light; if it is not kept, the light never
  // appears.
  if (!co_await lights_.KeepAsync(id, Entry{light, writer, client, *mac, payload, {}})) co_return;
  // Actions given to dispatch_ capture locals by reference, so it has to run them before it
  // returns.
  dispatch_([&] { manager_.Add(light); });
  if (!lc || *lc < 1) Report(SightingKind::Limited, SightingStage::Configure, payload, nullptr);
}

core::Task<void> WledLightProvider::RefreshOneAsync(std::string id, Entry entry,
                                                    core::CancellationToken token) {
  // `entry` is a copy, so misses are read and counted through lights[id]. For an unknown id that
  // would insert an empty entry, so the id must belong to a kept light.
  if (lights_.Locked([&](auto& lights) { return lights[id].misses.Lost(); })) {
    entry.light->ResetReadback();
  }
  // Remembered because a discovery may rebind the client while the request is in flight; both
  // outcomes below compare against it.
  const boost::asio::ip::address polled = entry.client->CurrentBinding()->Address;
  // Captured before the request goes out, so the reading is tied to when it was asked for and not
  // to when it arrived.
  const core::ReadbackToken readback = entry.light->CaptureReadback();
  std::optional<WledStateInfo> reply;
  std::exception_ptr error;
  bool cancelled = false;
  try {
    reply = co_await entry.client->GetStateAndInfoAsync(polled, token);
  } catch (const core::OperationCanceled&) {
    // Cancellation by our own token says nothing about the device, so it counts neither as an
    // answer nor as a miss.
    cancelled = token.IsCancellationRequested();
    if (!cancelled) error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  if (!cancelled) {
    const std::optional<std::string> mac =
        reply && reply->Info ? WledMac::Normalise(reply->Info->Mac) : std::nullopt;
    // An empty mac never equals entry.mac, so a match also proves that `reply` holds a value.
    if (mac == entry.mac && reply->State) {
      lights_.Locked([&](auto& lights) {
        lights[id].misses.Answered();
        const auto binding = entry.client->CurrentBinding();
        // The right device is back at the address where the client was unbound, so writes may go
        // there again. If the address changed meanwhile, the newer binding stands.
        if (!binding->IsBound && binding->Address == polled) entry.client->Bind(polled);
      });
      dispatch_([&] {
        entry.light->SetAvailability(LightAvailability::Ready);
        entry.light->ApplyDeviceState(readback, *reply->State);
      });
    } else {
      const lights::kit::MissedPolls::Miss miss = lights_.Locked([&](auto& lights) {
        // A discovery that moved the light meanwhile makes this poll's result void.
        if (entry.client->CurrentBinding()->Address != polled)
          return lights::kit::MissedPolls::Miss{};
        // No reply, no readable MAC, or the right MAC without a state is an ordinary miss. Only a
        // readable MAC of another device goes on to unbind.
        if (!mac || *mac == entry.mac) return lights[id].misses.Missed();
        entry.client->Unbind();
        return lights[id].misses.WrongDevice();
      });
      if (miss.unavailable) {
        dispatch_([&] { entry.light->SetAvailability(LightAvailability::Unavailable); });
      }
      // `error` is null when a device did reply but was the wrong one or left something out.
      if (miss.report) Report(SightingKind::Failed, SightingStage::Refresh, entry.info, error);
    }
  }
}

}  // namespace lumora::wled
