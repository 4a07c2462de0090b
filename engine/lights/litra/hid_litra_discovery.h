// Finds Litra lights among the HID interfaces of this computer: the one interface of each light
// that takes HID++ long reports, named by model and serial (read over HID++ and cached when the
// system gives none), and a sighting for each Logitech device of the Litra blocks that no model
// row covers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/lights/litra/i_litra_discovery.h"
#include "engine/lights/litra/litra_sighting_payload.h"
#include "engine/net/hid/i_hid_device_list.h"

namespace lumora::litra {

// Tells the HID++ interface of a Litra apart from its other interfaces.
struct LitraHidppCollection {
  static constexpr std::uint16_t kHidppPage = 0xFF43;

  // True with the HID++ vendor page among the usage pages; with no usage page at all, true only
  // when both report lengths are exactly 20.
  static bool IsCommandCollection(const std::vector<std::uint16_t>& usage_pages, int input_length,
                                  int output_length);
};

// Serials read over HID++, per device path, while the path stays present.
class LitraSerialCache {
 public:
  using Read = std::function<core::Task<std::optional<std::string>>()>;

  // The cached serial, or the one `read` gives (run outside the lock), stored. None when the
  // read failed with an I/O or time-out error or gave nothing; the reason is logged once per
  // path and text. Other failures are not caught.
  core::Task<std::optional<std::string>> TryGetAsync(std::string path, Read read);
  void LogSkip(const std::string& path, const std::string& reason);
  // Forgets every path that is not present.
  void Prune(const std::set<std::string>& present);

 private:
  std::mutex mu_;
  std::map<std::string, std::string> serials_;
  std::map<std::string, std::string> last_skip_;
};

class HidLitraDiscovery final : public ILitraDiscovery {
 public:
  static constexpr std::uint16_t kLogitech = 0x046D;

  // Device I/O (the listing, serial reads) runs on `blocking`. Unsupported devices are reported
  // to `sightings` (none: not reported). A null device list is an argument error naming
  // "devices".
  HidLitraDiscovery(std::shared_ptr<hid::IHidDeviceList> devices, core::Executor blocking,
                    std::shared_ptr<core::ILightSightings> sightings = nullptr);

  // Fails when the listing fails: a listing that failed is no sweep without lights.
  core::Task<std::vector<LitraDevice>> DiscoverAsync(core::CancellationToken token) override;
  core::Event<>& DevicesChanged() override { return devices_->Changed(); }

 private:
  core::Task<std::optional<std::string>> ReadSerialAsync(std::string path, int output_length);

  const std::shared_ptr<hid::IHidDeviceList> devices_;
  const core::Executor blocking_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  LitraSerialCache cache_;
  std::mutex mu_;
  std::set<std::string> reported_unsupported_;
};

}  // namespace lumora::litra
