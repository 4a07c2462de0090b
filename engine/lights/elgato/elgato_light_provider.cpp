#include "engine/lights/elgato/elgato_light_provider.h"

#include "engine/base/runtime/delay.h"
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

constexpr bool kDefaultOn = false;
constexpr double kDefaultBrightness = 10;
constexpr double kDefaultKelvin = 5000;

}  // namespace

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
      scope_(executor_) {
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!options_.client_factory) throw std::invalid_argument("client_factory");
  if (!options_.sightings) throw std::invalid_argument("sightings");
}

ElgatoLightProvider::~ElgatoLightProvider() = default;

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
  {
    std::lock_guard lock(mu_);
    if (started_ || disposing_) return;
    started_ = true;
  }
  scope_.Start(DiscoveryLoop(), "elgato discovery loop");
  scope_.Start(RefreshLoop(), "elgato refresh loop");
}

void ElgatoLightProvider::ReportUsbOnly(const ElgatoDevice& device,
                                        std::shared_ptr<const core::SightingPayload> payload) {
  {
    std::lock_guard lock(mu_);
    if (!usb_only_addresses_.insert(device.AddressText()).second) return;
  }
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

core::Task<void> ElgatoLightProvider::DiscoveryLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    try {
      const std::vector<ElgatoDevice> devices =
          co_await discovery_->DiscoverAsync(kDiscoveryWindow, stop);
      for (const ElgatoDevice& device : devices) co_await TryAddAsync(device, stop);
    } catch (const core::OperationCanceled&) {
      co_return;
    } catch (...) {
      ReportFailure(std::nullopt, SightingStage::Discovery, nullptr, std::current_exception());
    }
    std::size_t known = 0;
    {
      std::lock_guard lock(mu_);
      known = known_.size();
    }
    if (!co_await core::TryDelay(
            clock_, known == 0 ? options_.quick_rediscovery : options_.rediscovery, stop)) {
      co_return;
    }
  }
}

core::Task<void> ElgatoLightProvider::TryAddAsync(ElgatoDevice device,
                                                  core::CancellationToken token) {
  if (ElgatoModel::IsUsbOnly(device.BoardType)) {
    ReportUsbOnly(device, ElgatoSightings::Accessory(device, std::nullopt));
    co_return;
  }
  const std::string id = LightId(device);
  {
    std::lock_guard lock(mu_);
    if (known_.contains(id)) co_return;
  }
  std::shared_ptr<IElgatoLightClient> client = options_.client_factory(device);

  bool on = kDefaultOn;
  double brightness = kDefaultBrightness;
  double kelvin = kDefaultKelvin;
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
  if (info)
    light->SetMaximumBrightness(info->Power ? info->Power->MaximumBrightness : std::nullopt);

  const bool reachable = !state_failure;
  bool stored = false;
  {
    std::lock_guard lock(mu_);
    if (!disposing_ && !known_.contains(id)) {
      known_[id] = Known{writer, light, client, payload, reachable ? 0 : 1};
      stored = true;
    }
  }
  if (!stored) {
    co_await writer->DisposeAsync();
    co_return;
  }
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

core::Task<void> ElgatoLightProvider::RefreshLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    if (!co_await core::TryDelay(clock_, options_.refresh, stop)) co_return;
    std::vector<std::pair<std::string, Known>> entries;
    {
      std::lock_guard lock(mu_);
      entries.assign(known_.begin(), known_.end());
    }
    for (const auto& [id, known] : entries) {
      polls_.Start(scope_, id, RefreshOneAsync(id, known.client, known.light, stop), stop,
                   "elgato refresh");
    }
  }
}

core::Task<void> ElgatoLightProvider::RefreshOneAsync(std::string id,
                                                      std::shared_ptr<IElgatoLightClient> client,
                                                      std::shared_ptr<ElgatoLight> light,
                                                      core::CancellationToken token) {
  try {
    int failures = 0;
    {
      std::lock_guard lock(mu_);
      failures = known_[id].failures;
    }
    if (failures > 1) light->ResetReadback();

    bool info_read = false;
    std::optional<int> limit;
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
    const core::ReadbackToken readback = light->CaptureReadback();
    const LightState state = co_await client->GetStateAsync(token);
    {
      std::lock_guard lock(mu_);
      known_[id].failures = 0;
    }
    dispatch_([&] {
      light->SetAvailability(LightAvailability::Ready);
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
    if (!core::IsCancellation(error) || !token.IsCancellationRequested()) {
      int count = 0;
      std::shared_ptr<const core::SightingPayload> payload;
      {
        std::lock_guard lock(mu_);
        if (auto it = known_.find(id); it != known_.end()) {
          count = ++it->second.failures;
          payload = it->second.payload;
        }
      }
      if (count > 1) dispatch_([&] { light->SetAvailability(LightAvailability::Unavailable); });
      if (count == 2) ReportFailure(light->Model(), SightingStage::Refresh, payload, error);
    }
  }
}

std::size_t ElgatoLightProvider::RefreshesEnded() const { return polls_.Ended(); }

core::Task<void> ElgatoLightProvider::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposing_ = true;
  }
  // The loops and every refresh run in the scope: once it is disposed nothing runs on this.
  co_await scope_.DisposeAsync();
  std::vector<std::shared_ptr<ElgatoLightWriter>> writers;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, known] : known_) writers.push_back(known.writer);
  }
  for (auto& w : writers) co_await w->DisposeAsync();
}

}  // namespace lumora::elgato
