/*
 * Turns discovered devices into lights and keeps them current. Start hands lights_ the discovery
 * and the timings; TryAddAsync reads a device's state and accessory information, builds its writer
 * and light, stores them together in lights_ and then gives the light to the manager;
 * RefreshOneAsync reads a stored light again and applies the answer through dispatch_. Shared
 * records are reached through lights_.Locked, and nothing is awaited inside it. Failures go to the
 * sightings collector.
 */
#include "engine/lights/elgato/elgato_light_provider.h"

#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/lights/elgato/elgato_sightings.h"
#include "engine/lights/elgato/key_light_temperature.h"

namespace lumora::elgato {

namespace {

using core::LightAvailability;
using core::SightingKind;
using core::SightingStage;

// What a new light shows when its state cannot be read; each value also stands in for a field the
// device leaves out.
constexpr bool kDefaultOn = false;
constexpr double kDefaultBrightness = 10;
constexpr double kDefaultKelvin = 5000;

}  // namespace

// Without a dispatch function the work runs inline on the calling thread. One given here must
// finish the function before it returns, because the lambdas passed to it capture locals by
// reference.
ElgatoLightProvider::ElgatoLightProvider(core::LightManager& manager,
                                         std::shared_ptr<IElgatoDiscovery> discovery,
                                         Dispatch dispatch, core::Executor executor,
                                         core::IClock& clock, Options options)
    : manager_(manager),
      discovery_(std::move(discovery)),
      dispatch_(dispatch ? std::move(dispatch) : [](const std::function<void()>& f) { f(); }),
      executor_(std::move(executor)),
      options_(std::move(options)),
      clock_(clock),
      lights_(*this, executor_, kRefreshSlots) {
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!options_.client_factory) throw std::invalid_argument("client_factory");
  if (!options_.sightings) throw std::invalid_argument("sightings");
}

ElgatoLightProvider::~ElgatoLightProvider() = default;

// The address is the identity: a device that moves to another address gets a new id, while a
// renamed one keeps its id.
std::string ElgatoLightProvider::LightId(const ElgatoDevice& device) {
  return "elgato-" + device.AddressText();
}

std::string ElgatoLightProvider::LightName(const ElgatoDevice& device) {
  if (!text::IsAsciiBlank(device.Name)) return device.Name;
  return "Elgato light (" + device.AddressText() + ")";
}

bool ElgatoLightProvider::IsLocalGateway(const boost::asio::ip::address& address) const {
  return options_.is_local_gateway ? options_.is_local_gateway(address)
                                   : ElgatoSetupMode::IsLocalGateway(address);
}

void ElgatoLightProvider::Start() {
  lights_.Start(*discovery_, clock_,
                {.window = kDiscoveryWindow,
                 .pauses = {options_.quick_rediscovery, options_.rediscovery},
                 .refresh = options_.refresh,
                 .tag = "elgato",
                 .poll_name = "elgato refresh",
                 .browse_failed = [this](std::exception_ptr failure) {
                   // A cancelled browse is a stop and not a failure, so it is not reported.
                   if (core::IsCancellation(failure)) return false;
                   ReportFailure(std::nullopt, SightingStage::Discovery, nullptr, failure);
                   return true;
                 }});
}

void ElgatoLightProvider::ReportUsbOnly(const ElgatoDevice& device,
                                        std::shared_ptr<const core::SightingPayload> payload) {
  const std::string address = device.AddressText();
  // The insert tells a first sighting from a repeat in one step under the lock, so an address is
  // reported once however often discovery finds it.
  if (!lights_.Locked([&](auto&) { return usb_only_addresses_.insert(address).second; })) return;
  options_.sightings->Add(core::LightBrand::Elgato, SightingKind::Unsupported,
                          ElgatoModel::UsbOnly().Name, SightingStage::Discovery, std::move(payload),
                          nullptr, true);
}

void ElgatoLightProvider::ReportFailure(std::optional<std::string> model, SightingStage stage,
                                        std::shared_ptr<const core::SightingPayload> payload,
                                        std::exception_ptr error) {
  options_.sightings->Report(core::LightBrand::Elgato, SightingKind::Failed, std::move(model),
                             stage, std::move(payload), std::move(error));
}

// Failed reads do not stop the add: the light is built from the defaults and marked unavailable if
// its state could not be read. USB-only devices, known ids and lights on their own setup network
// end it early.
core::Task<void> ElgatoLightProvider::TryAddAsync(ElgatoDevice device,
                                                  core::CancellationToken token) {
  if (ElgatoModel::IsUsbOnly(device.BoardType)) {
    ReportUsbOnly(device, ElgatoSightings::Accessory(device, std::nullopt));
    co_return;
  }
  const std::string id = LightId(device);
  // Saves the requests for a light already held. It is not the final word, since the lock is
  // released before the awaits below; KeepAsync decides.
  if (lights_.Locked([&](const auto& lights) { return lights.contains(id); })) co_return;
  std::shared_ptr<IElgatoLightClient> client = options_.client_factory(device);

  bool on = kDefaultOn;
  double brightness = kDefaultBrightness;
  double kelvin = kDefaultKelvin;
  // Held back rather than reported at once, because the model name and payload for the report come
  // from the accessory information read next.
  std::exception_ptr state_failure;
  try {
    const LightState state = co_await client->GetStateAsync(token);
    if (state.On) on = *state.On != 0;
    if (state.Brightness) brightness = *state.Brightness;
    if (state.Temperature) kelvin = KeyLightTemperature::ToKelvin(*state.Temperature);
  } catch (...) {
    state_failure = std::current_exception();
  }

  std::optional<AccessoryInfo> info;
  std::exception_ptr info_failure;
  try {
    info = co_await client->GetAccessoryInfoAsync(token);
  } catch (...) {
    info_failure = std::current_exception();
  }

  // A device handed in by the app's feed or a sweep carries no mDNS board type: the accessory
  // information's own board type decides then.
  if (info && ElgatoModel::IsUsbOnly(info->HardwareBoardType)) {
    ReportUsbOnly(device, ElgatoSightings::Accessory(device, info));
    co_return;
  }
  std::optional<std::string> serial;
  if (info && !text::IsAsciiBlank(info->SerialNumber)) serial = info->SerialNumber;

  if (info) {
    // Three answers: true drops the device, false keeps it even at a gateway address, and no
    // answer falls back to the gateway test, as does missing accessory information.
    const std::optional<bool> on_setup_ap = ElgatoSetupMode::IsOnItsOwnSetupAp(
        device, *info, [this](const boost::asio::ip::address& a) { return IsLocalGateway(a); });
    if (on_setup_ap == true) co_return;
    if (!on_setup_ap && IsLocalGateway(device.Address)) co_return;
  } else if (IsLocalGateway(device.Address)) {
    co_return;
  }

  const std::optional<ElgatoModel> model =
      info ? ElgatoModel::ForProductName(info->ProductName) : std::nullopt;
  const std::optional<std::string> model_name = model ? std::optional(model->Name) : std::nullopt;
  std::shared_ptr<const core::SightingPayload> payload = ElgatoSightings::Accessory(device, info);

  // The error callback captures no provider pointer and holds the collector weakly, so a late
  // write failure neither needs the provider nor keeps the collector alive.
  auto writer = ElgatoLightWriter::Create(
      client, executor_,
      [weak_sightings = std::weak_ptr(options_.sightings), model_name,
       payload](std::exception_ptr e) {
        if (auto sightings = weak_sightings.lock()) {
          sightings->Report(core::LightBrand::Elgato, SightingKind::Failed, model_name,
                            SightingStage::Write, payload, std::move(e));
        }
      });
  auto gate = std::make_shared<core::ReadbackGate>(clock_);
  std::optional<core::LightSignalStrength> signal;
  // Stamped on arrival: the light measures the reading's age from here, and refreshes do not renew
  // it.
  if (info && info->Wifi && info->Wifi->Rssi) {
    signal = core::LightSignalStrength{*info->Wifi->Rssi, clock_.WallNow()};
  }
  auto light = std::make_shared<ElgatoLight>(ElgatoLight::Init{.id = id,
                                                               .name = LightName(device),
                                                               .writer = writer,
                                                               .is_on = on,
                                                               .serial = serial,
                                                               .gate = gate,
                                                               .signal = signal,
                                                               .brightness = brightness,
                                                               .temperature = kelvin},
                                             clock_);
  light->SetIdentity(model_name, model ? model->Icon : core::LightIcon::Default);
  // Information without a limit still marks the limit as read. With no information it stays
  // unread, so the refresh asks again.
  if (info)
    light->SetMaximumBrightness(info->Power ? info->Power->MaximumBrightness : std::nullopt);

  const bool reachable = !state_failure;
  // A light that could not be reached starts with one miss already counted. If it is not kept,
  // nothing is reported or shown.
  if (!co_await lights_.KeepAsync(id, Known{writer, light, client, payload, {reachable ? 0 : 1}}))
    co_return;
  if (!reachable) light->SetAvailability(LightAvailability::Unavailable);
  // Reported before the light appears, so whoever sees the light (a quit among them) finds its
  // sightings already with the collector.
  if (!token.IsCancellationRequested()) {
    if (state_failure) ReportFailure(model_name, SightingStage::Connect, payload, state_failure);
    if (info_failure) ReportFailure(model_name, SightingStage::Connect, payload, info_failure);
    if (info && !model) {
      options_.sightings->Report(core::LightBrand::Elgato, SightingKind::Limited, std::nullopt,
                                 SightingStage::Configure, payload, nullptr);
    }
  }
  dispatch_([&] { manager_.Add(light); });
}

core::Task<void> ElgatoLightProvider::RefreshOneAsync(std::string id, Known known,
                                                      core::CancellationToken token) {
  // References into known, which the coroutine holds by value, so they stay valid across the
  // awaits.
  const std::shared_ptr<IElgatoLightClient>& client = known.client;
  const std::shared_ptr<ElgatoLight>& light = known.light;
  try {
    if (lights_.Locked([&](auto& lights) { return lights[id].misses.Lost(); })) {
      light->ResetReadback();
    }

    // Tells an answer without a limit from no answer at all: the first is passed on as none and
    // ends the asking, the second leaves the old limit alone.
    bool info_read = false;
    std::optional<int> limit;
    // Asks until one answer is in, and after that on each refresh just for lights that gave a
    // limit.
    if (!(light->PowerLimitRead() && !light->PowerLimitPresent())) {
      try {
        const std::optional<AccessoryInfo> info = co_await client->GetAccessoryInfoAsync(token);
        info_read = true;
        if (info && info->Power) limit = info->Power->MaximumBrightness;
      } catch (...) {
        // Only the refresh's own stop ends it here; any other failure, a cancellation from
        // elsewhere included, leaves the limit as it is and the state read goes on.
        if (token.IsCancellationRequested()) throw;
        core::Trace::WriteLine("[elgato] " + id + ": power limit read failed: " +
                               core::ExceptionMessage(std::current_exception(), "unknown failure"));
      }
    }
    // Captured before the request, so a write made while it is in flight can be told from one made
    // earlier.
    const core::ReadbackToken readback = light->CaptureReadback();
    const LightState state = co_await client->GetStateAsync(token);
    // The state read alone decides: a failed power limit read is not a miss.
    lights_.Locked([&](auto& lights) { lights[id].misses.Answered(); });
    dispatch_([&] {
      light->SetAvailability(LightAvailability::Ready);
      // Limit before state: when it rises from 50 to 80 and the device reports 70, the other order
      // would clamp 70 to 50.
      if (info_read) light->SetMaximumBrightness(limit);
      light->ApplyDeviceState(
          readback, state.On ? std::optional(*state.On != 0) : std::nullopt,
          state.Brightness ? std::optional<double>(*state.Brightness) : std::nullopt,
          state.Temperature
              ? std::optional<double>(KeyLightTemperature::ToKelvin(*state.Temperature))
              : std::nullopt);
    });
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // Passed over when this refresh was itself stopped. A cancellation from elsewhere, with the
    // token untouched, counts as a miss like other failures.
    if (!core::IsCancellation(error) || !token.IsCancellationRequested()) {
      const auto miss = lights_.Locked([&](auto& lights) { return lights[id].misses.Missed(); });
      if (miss.unavailable) {
        dispatch_([&] { light->SetAvailability(LightAvailability::Unavailable); });
      }
      if (miss.report) ReportFailure(light->Model(), SightingStage::Refresh, known.payload, error);
    }
  }
}

}  // namespace lumora::elgato
