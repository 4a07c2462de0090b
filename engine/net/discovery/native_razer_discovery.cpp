#include "engine/net/discovery/native_razer_discovery.h"

#include "engine/net/discovery/wled_service.h"

namespace lumora::net {

NativeRazerDiscovery::NativeRazerDiscovery(core::IClock& clock)
    : results_(clock, AppFedResults<Sighting>::EmptyPass::kCounts) {}

void NativeRazerDiscovery::ConnectWled(std::shared_ptr<IWledSink> sink) {
  bool engaged = false;
  std::optional<std::vector<Sighting>> wled;
  {
    std::lock_guard lock(mu_);
    wled_ = sink;
    engaged = results_.IsEngaged();
    wled = last_wled_;
  }
  if (!sink) return;
  if (engaged) sink->Engage();
  if (wled) sink->Commit(std::move(*wled));
}

void NativeRazerDiscovery::Engage() {
  std::shared_ptr<IWledSink> sink;
  {
    std::lock_guard lock(mu_);
    results_.Engage();
    sink = wled_.lock();
  }
  if (sink) sink->Engage();
}

bool NativeRazerDiscovery::IsEngaged() const { return results_.IsEngaged(); }

void NativeRazerDiscovery::BeginBrowse() { pass_.Begin(); }

void NativeRazerDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  pass_.Add(name, host, port);
}

void NativeRazerDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  pass_.AddTxt(host, txt);
}

void NativeRazerDiscovery::EndBrowse() {
  std::vector<Sighting> razer;
  std::vector<Sighting> wled;
  for (const AppSighting& s : pass_.End()) {
    const bool valid = PortOr(s.Port, 0) != 0;
    Sighting sighting{.Name = s.Name,
                      .Address = s.Address,
                      .Port = valid ? s.Port : kDefaultPort,
                      .AdvertisedPort = valid ? s.Port : 0,
                      .Txt = s.Txt};
    (WledService::IsRazer(sighting.Txt, sighting.AdvertisedPort) ? razer : wled)
        .push_back(std::move(sighting));
  }
  std::shared_ptr<IWledSink> sink;
  {
    std::lock_guard lock(mu_);
    last_wled_ = wled;
    sink = wled_.lock();
  }
  results_.Publish(std::move(razer));
  if (sink) sink->Commit(std::move(wled));
}

core::Task<std::vector<NativeRazerDiscovery::Sighting>> NativeRazerDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  co_return (co_await results_.DiscoverAsync(window, token)).value_or(std::vector<Sighting>{});
}

}  // namespace lumora::net
