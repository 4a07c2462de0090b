#include "engine/lights/hue/native_hue_discovery.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "engine/base/runtime/cancellation.h"

namespace lumora::hue {
namespace {

std::optional<boost::asio::ip::address> AddressOf(std::string_view host) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return std::nullopt;
  return address;
}

}  // namespace

NativeHueDiscovery::NativeHueDiscovery(std::shared_ptr<IHueDiscovery> fallback, core::IClock& clock)
    : fallback_(std::move(fallback)), clock_(clock) {}

const std::shared_ptr<NativeHueDiscovery>& NativeHueDiscovery::Shared() {
  static const std::shared_ptr<NativeHueDiscovery> instance = std::make_shared<NativeHueDiscovery>(
      std::make_shared<MdnsHueDiscovery>(net::MdnsListener::Shared(),
                                         core::SystemClock::Instance()),
      core::SystemClock::Instance());
  return instance;
}

void NativeHueDiscovery::Engage() {
  std::lock_guard lock(mu_);
  engaged_ = true;
}

bool NativeHueDiscovery::IsEngaged() const {
  std::lock_guard lock(mu_);
  return engaged_;
}

void NativeHueDiscovery::BeginBrowse() {
  std::lock_guard lock(mu_);
  building_.clear();
}

void NativeHueDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  const int used_port = port >= 1 && port <= 65535 ? port : HueMdns::kDefaultPort;
  std::lock_guard lock(mu_);
  if (std::any_of(building_.begin(), building_.end(),
                  [&](const Sighting& s) { return s.Address == *address; })) {
    return;
  }
  building_.push_back(Sighting{.Name = name.empty() ? "Hue Bridge" : std::string(name),
                               .Address = *address,
                               .Port = used_port,
                               .Txt = {}});
}

void NativeHueDiscovery::AddBrowsedTxt(std::string_view host, std::string_view txt) {
  const std::optional<boost::asio::ip::address> address = AddressOf(host);
  if (!address) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(building_.begin(), building_.end(),
                               [&](const Sighting& s) { return s.Address == *address; });
  if (it != building_.end()) it->Txt.emplace_back(txt);
}

void NativeHueDiscovery::EndBrowse() {
  std::optional<core::Completion<>> replaced;
  {
    std::lock_guard lock(mu_);
    std::vector<HueDiscoveredBridge> pass;
    pass.reserve(building_.size());
    for (const Sighting& s : building_) {
      pass.push_back(
          HueDiscoveredBridge{.BridgeId = HueMdns::BridgeIdFromTxt(s.Txt),
                              .Address = HueMdns::Authority(s.Address.to_string(), s.Port),
                              .Name = s.Name});
    }
    last_ = std::move(pass);
    // An empty pass wakes nobody: a search keeps waiting for a bridge to show.
    if (!last_.empty()) replaced = std::exchange(published_, core::Completion<>());
  }
  if (replaced) replaced->TrySetResult();
}

core::Task<std::vector<HueDiscoveredBridge>> NativeHueDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken cancel) {
  bool engaged = false;
  std::vector<HueDiscoveredBridge> last;
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    engaged = engaged_;
    last = last_;
    signal = published_;
  }
  if (!engaged) co_return co_await fallback_->DiscoverAsync(window, cancel);
  if (!last.empty()) co_return last;
  const core::CancellationSource bounded = core::CancellationSource::Linked({cancel});
  bounded.CancelAfter(clock_, window);
  try {
    co_await signal.Wait(bounded.Token());
  } catch (const core::OperationCanceled&) {
    cancel.ThrowIfCancellationRequested();
    co_return std::vector<HueDiscoveredBridge>{};
  }
  bounded.Cancel();
  std::lock_guard lock(mu_);
  co_return last_;
}

}  // namespace lumora::hue
