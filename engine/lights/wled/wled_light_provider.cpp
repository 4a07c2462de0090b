#include "engine/lights/wled/wled_light_provider.h"

#include <stdexcept>

#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_blank.h"

namespace lumora::wled {

namespace {

using core::LightAvailability;
using core::SightingKind;
using core::SightingStage;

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
      scope_(executor_) {
  if (!discovery_) throw std::invalid_argument("discovery");
  if (!options_.client_factory && !options_.http) throw std::invalid_argument("http");
}

WledLightProvider::~WledLightProvider() = default;

std::string WledLightProvider::IdFor(const std::string& mac) { return "wled-" + Digits(mac); }

std::string WledLightProvider::Chosen(const std::optional<std::string>& name,
                                      const std::string& mac) {
  if (!text::IsAsciiBlank(name) && *name != "WLED") return *name;
  const std::string digits = Digits(mac);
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
  {
    std::lock_guard lock(mu_);
    if (started_ || disposing_) return;
    started_ = true;
  }
  scope_.Start(RunLoop(), "wled discovery loop");
  scope_.Start(RefreshLoop(), "wled refresh loop");
}

core::Task<void> WledLightProvider::RunLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    try {
      const std::vector<WledDevice> devices =
          co_await discovery_->DiscoverAsync(kDiscoveryWindow, stop);
      for (const WledDevice& device : devices) co_await TryAddAsync(device, stop);
    } catch (const core::OperationCanceled&) {
      if (stop.IsCancellationRequested()) co_return;
    } catch (...) {
      // A failed pass is tried again after the pause.
    }
    std::size_t known = 0;
    {
      std::lock_guard lock(mu_);
      known = lights_.size();
    }
    if (!co_await core::TryDelay(
            clock_, known == 0 ? options_.empty_browse_interval : options_.browse_interval, stop)) {
      co_return;
    }
  }
}

core::Task<void> WledLightProvider::TryAddAsync(WledDevice device, core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    if (disposing_) co_return;
    if (device.Serial) {
      auto it = lights_.find(IdFor(*device.Serial));
      if (it != lights_.end()) {
        const auto binding = it->second.Client->CurrentBinding();
        if (binding->IsBound && binding->Address == device.Address) co_return;
      }
    }
    if (!probing_.insert(device.Address).second) co_return;
    ++verifications_;
  }
  struct Unprobe {
    WledLightProvider* self;
    boost::asio::ip::address address;
    ~Unprobe() {
      std::lock_guard lock(self->mu_);
      self->probing_.erase(address);
    }
  } unprobe{this, device.Address};

  std::shared_ptr<IWledClient> client = MakeClient(device);
  std::optional<WledStateInfo> reply;
  try {
    reply = co_await client->GetStateAndInfoAsync(device.Address, token);
  } catch (const core::OperationCanceled&) {
    if (token.IsCancellationRequested()) throw;
    co_return;
  } catch (...) {
    co_return;
  }
  if (!reply || !reply->Info) co_return;
  const WledInfo& info = *reply->Info;
  std::shared_ptr<const WledInfoPayload> payload = InfoPayload(info);
  const std::optional<std::string> mac = WledMac::Normalise(info.Mac);
  if (!mac) {
    Report(SightingKind::Unsupported, SightingStage::Discovery, payload, nullptr);
    co_return;
  }
  const std::string id = IdFor(*mac);
  {
    std::lock_guard lock(mu_);
    if (auto it = lights_.find(id); it != lights_.end()) {
      // Found again, perhaps at a new address: the known light's client follows it.
      it->second.Client->Bind(device.Address);
      co_return;
    }
  }
  client->Bind(device.Address);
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
  if (reply->State) light->ApplyDeviceState(gate->Capture(), *reply->State);

  bool stored = false;
  {
    std::lock_guard lock(mu_);
    if (!disposing_ && !lights_.contains(id)) {
      lights_[id] = Entry{light, writer, client, *mac, payload};
      failures_[id] = 0;
      stored = true;
    }
  }
  if (!stored) {
    co_await writer->DisposeAsync();
    co_return;
  }
  dispatch_([&] { manager_.Add(light); });
  if (!lc || *lc < 1) Report(SightingKind::Limited, SightingStage::Configure, payload, nullptr);
}

core::Task<void> WledLightProvider::RefreshLoop() {
  const core::CancellationToken stop = scope_.Token();
  for (;;) {
    if (!co_await core::TryDelay(clock_, options_.refresh_interval, stop)) co_return;
    std::vector<std::pair<std::string, Entry>> entries;
    {
      std::lock_guard lock(mu_);
      entries.assign(lights_.begin(), lights_.end());
    }
    for (auto& [id, entry] : entries) {
      polls_.Start(scope_, id, RefreshOneAsync(id, entry, stop), stop, "wled poll");
    }
  }
}

core::Task<void> WledLightProvider::RefreshOneAsync(std::string id, Entry entry,
                                                    core::CancellationToken token) {
  int failures = 0;
  {
    std::lock_guard lock(mu_);
    failures = failures_[id];
  }
  if (failures >= 2) entry.Light->ResetReadback();
  const boost::asio::ip::address polled = entry.Client->CurrentBinding()->Address;
  const core::ReadbackToken readback = entry.Light->CaptureReadback();
  std::optional<WledStateInfo> reply;
  std::exception_ptr error;
  bool cancelled = false;
  try {
    reply = co_await entry.Client->GetStateAndInfoAsync(polled, token);
  } catch (const core::OperationCanceled&) {
    cancelled = token.IsCancellationRequested();
    if (!cancelled) error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  if (!cancelled) {
    const std::optional<std::string> mac =
        reply && reply->Info ? WledMac::Normalise(reply->Info->Mac) : std::nullopt;
    if (mac == entry.Mac && reply->State) {
      {
        std::lock_guard lock(mu_);
        failures_[id] = 0;
        const auto binding = entry.Client->CurrentBinding();
        if (!binding->IsBound && binding->Address == polled) entry.Client->Bind(polled);
      }
      dispatch_([&] {
        entry.Light->SetAvailability(LightAvailability::Ready);
        entry.Light->ApplyDeviceState(readback, *reply->State);
      });
    } else {
      bool mark = false;
      bool report = false;
      {
        std::lock_guard lock(mu_);
        // A discovery that moved the light meanwhile makes this poll's result void.
        if (entry.Client->CurrentBinding()->Address == polled) {
          int& count = failures_[id];
          if (!mac || *mac == entry.Mac) {
            mark = count >= 1;
            report = count == 1;
            ++count;
          } else {
            entry.Client->Unbind();
            mark = true;
            report = count < 2;
            count = 2;
          }
        }
      }
      if (mark) dispatch_([&] { entry.Light->SetAvailability(LightAvailability::Unavailable); });
      if (report) Report(SightingKind::Failed, SightingStage::Refresh, entry.Info, error);
    }
  }
}

std::size_t WledLightProvider::PollsEnded() const { return polls_.Ended(); }

std::size_t WledLightProvider::Verifications() const {
  std::lock_guard lock(mu_);
  return verifications_;
}

core::Task<void> WledLightProvider::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposing_ = true;
  }
  // The loops and every poll run in the scope: once it is disposed nothing runs on this.
  co_await scope_.DisposeAsync();
  std::vector<std::shared_ptr<WledLightWriter>> writers;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, e] : lights_) writers.push_back(e.Writer);
  }
  for (auto& w : writers) co_await w->DisposeAsync();
}

}  // namespace lumora::wled
