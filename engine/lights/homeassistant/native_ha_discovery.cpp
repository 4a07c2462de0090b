#include "engine/lights/homeassistant/native_ha_discovery.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/base/runtime/cancellation.h"

namespace lumora::homeassistant {
namespace {

std::optional<boost::asio::ip::address> AddressOf(std::string_view host) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

}  // namespace

NativeHaDiscovery::NativeHaDiscovery(std::shared_ptr<IHaDiscovery> fallback, core::IClock& clock)
    : fallback_(std::move(fallback)), clock_(clock) {}

const std::shared_ptr<NativeHaDiscovery>& NativeHaDiscovery::Shared() {
  static const std::shared_ptr<NativeHaDiscovery> instance = std::make_shared<NativeHaDiscovery>(
      std::make_shared<MdnsHaDiscovery>(net::MdnsListener::Shared(), core::SystemClock::Instance()),
      core::SystemClock::Instance());
  return instance;
}

void NativeHaDiscovery::Engage() {
  std::lock_guard lock(mu_);
  engaged_ = true;
}

bool NativeHaDiscovery::IsEngaged() const {
  std::lock_guard lock(mu_);
  return engaged_;
}

void NativeHaDiscovery::BeginBrowse() {
  std::lock_guard lock(mu_);
  building_.clear();
}

void NativeHaDiscovery::AddBrowsed(std::string_view host, int port) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  const int used_port = port >= 1 && port <= 65535 ? port : kDefaultPort;
  std::lock_guard lock(mu_);
  if (std::any_of(building_.begin(), building_.end(),
                  [&](const Sighting& s) { return s.Address == *address; })) {
    return;
  }
  building_.push_back(Sighting{.Address = *address, .Port = used_port, .Txt = {}});
}

void NativeHaDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(building_.begin(), building_.end(),
                               [&](const Sighting& s) { return s.Address == *address; });
  if (it != building_.end()) it->Txt.emplace_back(txt);
}

void NativeHaDiscovery::EndBrowse() {
  std::optional<core::Completion<>> replaced;
  {
    std::lock_guard lock(mu_);
    std::vector<HaDiscoveredServer> pass;
    pass.reserve(building_.size());
    for (const Sighting& s : building_) pass.push_back(HaMdns::FromTxt(s.Txt, s.Address, s.Port));
    last_ = std::move(pass);
    // An empty pass wakes nobody: a search keeps waiting for a server to show.
    if (!last_.empty()) replaced = std::exchange(published_, core::Completion<>());
  }
  // Waiters resume by posting, never on the app's thread; still, not inside the lock.
  if (replaced) replaced->TrySetResult();
}

core::Task<std::vector<HaDiscoveredServer>> NativeHaDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  bool engaged = false;
  std::vector<HaDiscoveredServer> last;
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    engaged = engaged_;
    last = last_;
    signal = published_;
  }
  if (!engaged) co_return co_await fallback_->DiscoverAsync(window, token);
  if (!last.empty()) co_return last;
  const core::CancellationSource bounded = core::CancellationSource::Linked({token});
  bounded.CancelAfter(clock_, window);
  try {
    co_await signal.Wait(bounded.Token());
  } catch (const core::OperationCanceled&) {
    token.ThrowIfCancellationRequested();
    co_return std::vector<HaDiscoveredServer>{};
  }
  bounded.Cancel();
  std::lock_guard lock(mu_);
  co_return last_;
}

}  // namespace lumora::homeassistant
