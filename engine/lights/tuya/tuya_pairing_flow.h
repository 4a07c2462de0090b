// Adding a Tuya light from the app's pairing page: a search of the devices that announce
// themselves, and the pairing of one light by its device id and local key (typed, or from an
// imported entry): its address is found, its points read with the key, its layout worked out,
// and the finished record handed to the provider. Every step cancels the one before it, and a
// cancelled step's late result never shows.
#pragma once

#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/model/mock_pairing_mode.h"
#include "engine/lights/kit/pairing_page.h"
#include "engine/lights/tuya/tuya_cloud.h"
#include "engine/lights/tuya/tuya_discovered_device.h"
#include "engine/lights/tuya/tuya_dp_value.h"
#include "engine/lights/tuya/tuya_endpoint.h"
#include "engine/lights/tuya/tuya_entry.h"
#include "engine/lights/tuya/tuya_light_record.h"

namespace lumora::tuya {

using TuyaPairingState = lights::kit::CandidatePairingStep;

// What the pairing page shows, read whole under the flow's lock.
using TuyaPairingSnapshot =
    lights::kit::CandidatePairingSnapshot<TuyaPairingState, TuyaDiscoveredDevice>;

// The saved lights among the candidates and entries are marked by device id
// (lights::kit::PairedMarks).
class TuyaPairingFlow final
    : public lights::kit::CandidatePairingFlow<TuyaPairingState, TuyaDiscoveredDevice,
                                               std::string_view> {
 public:
  // Saves and adopts the record (the provider's AddLightAsync).
  using AddLight = std::function<core::Task<void>(TuyaLightRecord, core::CancellationToken)>;
  // The light's points at the endpoint.
  using Reader = std::function<core::Task<TuyaDpMap>(TuyaEndpoint, core::CancellationToken)>;
  // Where a light answers to the record's key, or none.
  using Locator = std::function<core::Task<std::optional<boost::asio::ip::address>>(
      TuyaLightRecord, core::CancellationToken)>;

  static constexpr core::Duration kSearchWindow = std::chrono::seconds(6);
  static constexpr core::Duration kReadLimit = std::chrono::seconds(6);
  static constexpr char kDefaultName[] = "Smart Life light";

  // No reader: one query on port 6668 without a schema, over the clock. No locator: the
  // provider's key search over this computer's /24 subnets. No sightings: none reported.
  TuyaPairingFlow(AddLight add_light, std::shared_ptr<ITuyaDiscovery> discovery, Reader reader,
                  Locator locator, std::shared_ptr<core::ILightSightings> sightings,
                  core::IClock& clock);

  core::Task<void> SearchAsync();
  // Texts may be empty; the typed address is tried first, then the listed one, then the entry's.
  core::Task<void> PairExactAsync(std::string dev_id, std::string local_key,
                                  std::string typed_address, std::string name,
                                  std::optional<std::string> entry_address, bool from_entry,
                                  std::optional<std::string> category);
  // The entry's id and key, its address, its name when `name` is blank.
  core::Task<void> PairEntryAsync(TuyaEntry entry, std::string name);

  // The address of the candidate with the entry's id, else the entry's own.
  std::optional<std::string> AddressOf(const TuyaEntry& entry) const;

 private:
  struct ReadResult {
    std::optional<TuyaDpMap> points;
    std::exception_ptr last_error;
    bool rejected = false;
  };

  core::Task<void> PairAsync(core::CancellationSource step, TuyaLightRecord record,
                             std::optional<TuyaDiscoveredDevice> candidate,
                             std::optional<boost::asio::ip::address> address,
                             bool address_from_entry, bool from_entry,
                             std::optional<std::string> category);
  core::Task<ReadResult> ReadAtAsync(TuyaLightRecord& record, boost::asio::ip::address address,
                                     const std::optional<TuyaDiscoveredDevice>& candidate,
                                     const core::CancellationSource& step);
  core::Task<std::optional<boost::asio::ip::address>> LocateAsync(
      TuyaLightRecord& record, const core::CancellationSource& step);
  void Report(core::SightingKind kind, core::SightingStage stage,
              std::optional<std::string> version, const TuyaDpMap* points,
              const std::optional<TuyaDiscoveredDevice>& candidate,
              const std::optional<std::string>& category, std::exception_ptr failure) const;

  const AddLight add_light_;
  const std::shared_ptr<ITuyaDiscovery> discovery_;
  const Reader reader_;
  const Locator locator_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  core::IClock& clock_;
};

// The flow of mock pairing mode: two canned devices (one of them on the old protocol), canned
// points and a canned key search; a paired light becomes a mock light. Nothing is contacted.
class TuyaMockPairing {
 public:
  static constexpr char kCornerLampKey[] = "7c3e91d05fa2b648";
  static constexpr char kCornerLampId[] = "bf7c3e91d05fa2b648mock";
  static constexpr char kOldLightId[] = "bf7c3e91d05fa2b648old1";
  static constexpr char kCornerLampAddress[] = "192.0.2.60";
  static constexpr char kOldLightAddress[] = "192.0.2.61";

  // The two canned devices its discovery hears after the mode's step delay.
  static std::vector<TuyaDiscoveredDevice> CannedDevices();

  // The mode and the clock outlive the flow; a pairing adds its mock light at once. Its
  // sightings go nowhere.
  static std::unique_ptr<TuyaPairingFlow> Create(core::MockPairingMode& mode, core::IClock& clock);

  // The cloud import without a cloud: after the step delay, two canned lights, or the problem
  // the trimmed secret names ("wrong", "offline", "expired", "noaccess", "nolights",
  // "unlinked"); a blank id or secret gives WrongCodes.
  static core::Task<TuyaCloudResult> FetchLightsAsync(core::IClock& clock,
                                                      core::Duration step_delay,
                                                      std::string access_id,
                                                      std::string access_secret,
                                                      core::CancellationToken token);
};

}  // namespace lumora::tuya
