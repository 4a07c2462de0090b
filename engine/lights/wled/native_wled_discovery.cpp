#include "engine/lights/wled/native_wled_discovery.h"

#include "engine/lights/wled/wled_mdns.h"

namespace lumora::wled {

NativeWledDiscovery::NativeWledDiscovery(std::shared_ptr<IWledDiscovery> fallback,
                                         core::IClock& clock)
    : fallback_(std::move(fallback)), clock_(clock) {}

const std::shared_ptr<NativeWledDiscovery>& NativeWledDiscovery::Shared() {
  static const std::shared_ptr<NativeWledDiscovery> instance = [] {
    auto d = std::make_shared<NativeWledDiscovery>(
        std::make_shared<WledMdnsDiscovery>(net::MdnsListener::Shared(),
                                            core::SystemClock::Instance()),
        core::SystemClock::Instance());
    net::NativeRazerDiscovery::Shared()->ConnectWled(d);
    return d;
  }();
  return instance;
}

void NativeWledDiscovery::Engage() {
  std::lock_guard lock(mu_);
  engaged_ = true;
}

bool NativeWledDiscovery::IsEngaged() const {
  std::lock_guard lock(mu_);
  return engaged_;
}

void NativeWledDiscovery::Commit(std::vector<net::NativeRazerDiscovery::Sighting> wled) {
  std::vector<WledDevice> devices;
  devices.reserve(wled.size());
  for (const auto& s : wled) {
    devices.push_back(
        WledDevice{.Name = s.Name,
                   .Address = s.Address,
                   .Port = s.AdvertisedPort > 0 ? s.AdvertisedPort : WledDevice::kDefaultPort,
                   .Serial = WledMdns::SerialFromTxt(s.Txt)});
  }
  Commit(std::move(devices));
}

void NativeWledDiscovery::Commit(std::vector<WledDevice> devices) {
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    last_ = std::move(devices);
    signal = published_;
  }
  signal.TrySetResult();
}

core::Task<std::vector<WledDevice>> NativeWledDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  bool engaged = false;
  std::optional<std::vector<WledDevice>> last;
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    engaged = engaged_;
    last = last_;
    signal = published_;
  }
  if (!engaged) co_return co_await fallback_->DiscoverAsync(window, token);
  if (last) co_return *last;
  const core::CancellationSource bounded = core::CancellationSource::Linked({token});
  bounded.CancelAfter(clock_, window);
  try {
    co_await signal.Wait(bounded.Token());
  } catch (const core::OperationCanceled&) {
    token.ThrowIfCancellationRequested();
    co_return std::vector<WledDevice>{};
  }
  bounded.Cancel();
  std::lock_guard lock(mu_);
  co_return last_.value_or(std::vector<WledDevice>{});
}

}  // namespace lumora::wled
