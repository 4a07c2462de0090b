#include "engine/net/discovery/native_razer_discovery.h"

#include <algorithm>

#include "engine/net/discovery/wled_service.h"

namespace lumora::net {

namespace {
std::optional<boost::asio::ip::address> ParseHost(std::string_view host) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}
}  // namespace

NativeRazerDiscovery::NativeRazerDiscovery(core::IClock& clock) : clock_(clock) {}

const std::shared_ptr<NativeRazerDiscovery>& NativeRazerDiscovery::Shared() {
  static const std::shared_ptr<NativeRazerDiscovery> instance =
      std::make_shared<NativeRazerDiscovery>(core::SystemClock::Instance());
  return instance;
}

void NativeRazerDiscovery::ConnectWled(std::shared_ptr<IWledSink> sink) {
  bool engaged = false;
  std::optional<std::vector<Sighting>> wled;
  {
    std::lock_guard lock(mu_);
    wled_ = sink;
    engaged = engaged_;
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
    engaged_ = true;
    sink = wled_.lock();
  }
  if (sink) sink->Engage();
}

bool NativeRazerDiscovery::IsEngaged() const {
  std::lock_guard lock(mu_);
  return engaged_;
}

void NativeRazerDiscovery::BeginBrowse() {
  std::lock_guard lock(mu_);
  building_.clear();
}

void NativeRazerDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  const std::optional<boost::asio::ip::address> address = ParseHost(host);
  if (!address) return;
  const bool valid = port >= 1 && port <= 65535;
  std::lock_guard lock(mu_);
  if (std::any_of(building_.begin(), building_.end(),
                  [&](const Sighting& s) { return s.Address == *address; })) {
    return;
  }
  building_.push_back(Sighting{.Name = std::string(name),
                               .Address = *address,
                               .Port = valid ? port : kDefaultPort,
                               .AdvertisedPort = valid ? port : 0});
}

void NativeRazerDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  const std::optional<boost::asio::ip::address> address = ParseHost(host);
  if (!address) return;
  std::lock_guard lock(mu_);
  auto it = std::find_if(building_.begin(), building_.end(),
                         [&](const Sighting& s) { return s.Address == *address; });
  if (it != building_.end()) it->Txt.emplace_back(txt);
}

void NativeRazerDiscovery::EndBrowse() {
  std::vector<Sighting> wled;
  core::Completion<> signal;
  std::shared_ptr<IWledSink> sink;
  {
    std::lock_guard lock(mu_);
    std::vector<Sighting> razer;
    for (const Sighting& s : building_) {
      (WledService::IsRazer(s.Txt, s.AdvertisedPort) ? razer : wled).push_back(s);
    }
    last_ = std::move(razer);
    last_wled_ = wled;
    signal = published_;
    sink = wled_.lock();
  }
  signal.TrySetResult();
  if (sink) sink->Commit(std::move(wled));
}

core::Task<std::vector<NativeRazerDiscovery::Sighting>> NativeRazerDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  bool engaged = false;
  std::optional<std::vector<Sighting>> last;
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    engaged = engaged_;
    last = last_;
    signal = published_;
  }
  if (!engaged) co_return std::vector<Sighting>{};
  if (last) co_return *last;
  const core::CancellationSource bounded = core::CancellationSource::Linked({token});
  bounded.CancelAfter(clock_, window);
  try {
    co_await signal.Wait(bounded.Token());
  } catch (const core::OperationCanceled&) {
    token.ThrowIfCancellationRequested();
    co_return std::vector<Sighting>{};
  }
  bounded.Cancel();
  std::lock_guard lock(mu_);
  co_return last_.value_or(std::vector<Sighting>{});
}

}  // namespace lumora::net
