#include "engine/lights/elgato/native_elgato_discovery.h"

#include <algorithm>

#include "engine/lights/elgato/elgato_mdns.h"

namespace lumora::elgato {

NativeElgatoDiscovery::NativeElgatoDiscovery(std::shared_ptr<IElgatoDiscovery> fallback,
                                             core::IClock& clock)
    : fallback_(std::move(fallback)), clock_(clock) {}

const std::shared_ptr<NativeElgatoDiscovery>& NativeElgatoDiscovery::Shared() {
  static const std::shared_ptr<NativeElgatoDiscovery> instance =
      std::make_shared<NativeElgatoDiscovery>(
          std::make_shared<MdnsDiscovery>(net::MdnsListener::Shared(),
                                          core::SystemClock::Instance()),
          core::SystemClock::Instance());
  return instance;
}

void NativeElgatoDiscovery::Engage() {
  std::lock_guard lock(mu_);
  engaged_ = true;
}

bool NativeElgatoDiscovery::IsEngaged() const {
  std::lock_guard lock(mu_);
  return engaged_;
}

void NativeElgatoDiscovery::BeginBrowse() {
  std::lock_guard lock(mu_);
  building_.clear();
}

void NativeElgatoDiscovery::AddBrowsed(std::string_view name, std::string_view host, int port) {
  boost::system::error_code ec;
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(host), ec);
  if (ec) return;
  const int used_port = port >= 1 && port <= 65535 ? port : ElgatoDevice::kDefaultPort;
  std::lock_guard lock(mu_);
  if (std::any_of(building_.begin(), building_.end(),
                  [&](const ElgatoDevice& d) { return d.Address == address; })) {
    return;
  }
  building_.push_back(
      ElgatoDevice{.Name = std::string(name), .Address = address, .Port = used_port});
}

void NativeElgatoDiscovery::EndBrowse() {
  core::Completion<> signal;
  {
    std::lock_guard lock(mu_);
    last_ = building_;
    signal = published_;
  }
  signal.TrySetResult();
}

core::Task<std::vector<ElgatoDevice>> NativeElgatoDiscovery::DiscoverAsync(
    core::Duration window, core::CancellationToken token) {
  bool engaged = false;
  std::optional<std::vector<ElgatoDevice>> last;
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
    co_return std::vector<ElgatoDevice>{};
  }
  bounded.Cancel();
  std::lock_guard lock(mu_);
  co_return last_.value_or(std::vector<ElgatoDevice>{});
}

}  // namespace lumora::elgato
