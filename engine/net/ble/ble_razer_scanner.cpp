/*
 * Listens for one timed window and picks the strongest matching device. Deliver filters sightings
 * and keeps one entry per device in seen_, while FindStrongestAsync clears that list, waits and
 * then sorts it. Both take mu_, and calls must not overlap, because each one clears the shared
 * list.
 */
#include "engine/net/ble/ble_razer_scanner.h"

#include <algorithm>
#include <string_view>

#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_case.h"
#include "engine/net/ble/ble_bridge.h"

namespace lumora::net {
namespace {

constexpr std::string_view kRazerNamePrefix = "razer key light";

// Unregisters however the window ends.
struct ScanScope {
  BleBridge& bridge;
  const IBleAdvertisementSink* sink;
  ~ScanScope() { bridge.StopScan(sink); }
};

}  // namespace

BleRazerScanner::BleRazerScanner(std::shared_ptr<BleBridge> bridge, core::IClock& clock)
    : bridge_(std::move(bridge)), clock_(clock) {}

bool BleRazerScanner::IsRazerKeyLight(const BleAdvertisement& advertisement) {
  if (advertisement.kind == kBleKindRazer) return true;
  // The prefix has 15 characters, so a 14-character name is rejected here.
  if (!advertisement.name || advertisement.name->size() < kRazerNamePrefix.size()) return false;
  return text::StartsWithIgnoreAsciiCase(*advertisement.name, kRazerNamePrefix);
}

void BleRazerScanner::Deliver(const BleAdvertisement& advertisement) {
  if (!IsRazerKeyLight(advertisement)) return;
  std::lock_guard lock(mu_);
  const auto it = std::find_if(seen_.begin(), seen_.end(), [&](const Best& b) {
    return b.device_id == advertisement.device_id;
  });
  if (it == seen_.end()) {
    seen_.push_back({advertisement.device_id, advertisement.name, advertisement.rssi_dbm});
  } else if (advertisement.rssi_dbm > it->rssi_dbm) {
    // Name and signal change together, so the answer's name belongs to its strongest sighting. An
    // equal signal changes nothing.
    it->name = advertisement.name;
    it->rssi_dbm = advertisement.rssi_dbm;
  }
}

core::Task<RazerBleSighting> BleRazerScanner::FindStrongestAsync(core::Duration window,
                                                                 core::CancellationToken token) {
  // Keeps the scanner alive while the coroutine is suspended.
  auto self = shared_from_this();
  {
    std::lock_guard lock(mu_);
    // Cleared before registering, so no sighting of the new window is lost.
    seen_.clear();
  }
  {
    bridge_->StartScan(self);
    // Leaving this block by timeout or by a cancellation exception stops the scan, before mu_ is
    // taken below.
    ScanScope scope{*bridge_, this};
    co_await core::Delay(clock_, window, token);
  }
  std::lock_guard lock(mu_);
  // stable_sort keeps first-stored order among equal signals.
  std::stable_sort(seen_.begin(), seen_.end(),
                   [](const Best& a, const Best& b) { return a.rssi_dbm > b.rssi_dbm; });
  if (seen_.empty()) co_return RazerBleSighting{};
  co_return RazerBleSighting{true, seen_.front().device_id, seen_.front().name};
}

}  // namespace lumora::net
