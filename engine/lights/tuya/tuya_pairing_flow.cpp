#include "engine/lights/tuya/tuya_pairing_flow.h"

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <utility>

#include "engine/base/runtime/delay.h"
#include "engine/core/log/trace.h"
#include "engine/lights/kit/canned_discovery.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_deadline.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_light_provider.h"
#include "engine/lights/tuya/tuya_light_schema.h"
#include "engine/lights/tuya/tuya_network.h"
#include "engine/lights/tuya/tuya_sightings.h"
#include "engine/lights/tuya/tuya_tcp_session.h"
#include "engine/net/discovery/ip_address_text.h"

namespace lumora::tuya {
namespace {

constexpr char kBadId[] =
    "Enter the light's device ID: the Virtual ID under Device Information in Smart Life.";
constexpr char kBadKey[] = "Paste the light's local key: 16 characters.";
constexpr char kBadAddress[] =
    "Enter the light's address as numbers, such as 192.168.1.40, or leave it empty.";
constexpr char kOldProtocol[] = "This light uses Tuya protocol 3.1, which isn't supported.";
constexpr char kNotFoundByKey[] =
    "Couldn't find a light that accepts that key on this network. Check the key, or enter the "
    "light's address.";
constexpr char kEntryNotFound[] =
    "Couldn't find the light. Check it is switched on and on this network.";
constexpr char kTypedKeyRejected[] =
    "The light rejected that key. Check that you copied it in full, or fetch a new key if you "
    "re-paired it in Smart Life.";
constexpr char kEntryKeyRejected[] =
    "The light rejected its key. Fetch a new key if you re-paired it in Smart Life.";
constexpr char kNoLayout[] = "Connected, but Lumora can't set this light's brightness or colour.";

bool IsDeviceId(std::string_view id) {
  if (id.size() < 20 || id.size() > 22) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  });
}

core::Task<std::optional<boost::asio::ip::address>> LocateOnLocalSubnets(
    TuyaLightRecord record, core::IClock& clock, core::CancellationToken token) {
  const std::optional<TuyaEndpoint> found = co_await TuyaLightProvider::LocateByKeyAsync(
      std::move(record), TuyaTcpSession::Factory(clock), TuyaNetwork::LocalSubnets(), clock,
      std::move(token));
  if (!found) co_return std::nullopt;
  co_return found->Address;
}

}  // namespace

TuyaPairingFlow::TuyaPairingFlow(AddLight add_light, std::shared_ptr<ITuyaDiscovery> discovery,
                                 Reader reader, Locator locator,
                                 std::shared_ptr<core::ILightSightings> sightings,
                                 core::IClock& clock)
    : CandidatePairingFlow({.searching = "Looking for Smart Life lights\u2026",
                            .none_found = "No lights found on this network. Enter the device ID.",
                            .raise_faults = true,
                            .sort_candidates = true,
                            .cancel_clears_candidates = true},
                           [](const TuyaDiscoveredDevice& d) { return d.DevId; }),
      add_light_(std::move(add_light)),
      discovery_(std::move(discovery)),
      reader_(reader ? std::move(reader)
                     : Reader([&clock](TuyaEndpoint endpoint, core::CancellationToken token) {
                         return TuyaLightProvider::QueryOnceAsync(std::move(endpoint), std::nullopt,
                                                                  TuyaTcpSession::Factory(clock),
                                                                  std::move(token));
                       })),
      locator_(locator ? std::move(locator)
                       : Locator([&clock](TuyaLightRecord record, core::CancellationToken token) {
                           return LocateOnLocalSubnets(std::move(record), clock, std::move(token));
                         })),
      sightings_(std::move(sightings)),
      clock_(clock) {}

std::optional<std::string> TuyaPairingFlow::AddressOf(const TuyaEntry& entry) const {
  const std::optional<std::string> found =
      flow_.View([&](const TuyaPairingSnapshot& f) -> std::optional<std::string> {
        for (const TuyaDiscoveredDevice& d : f.Candidates) {
          if (d.DevId == entry.DevId) return d.Address.to_string();
        }
        return std::nullopt;
      });
  return found ? found : entry.Address;
}

void TuyaPairingFlow::Report(core::SightingKind kind, core::SightingStage stage,
                             std::optional<std::string> version, const TuyaDpMap* points,
                             const std::optional<TuyaDiscoveredDevice>& candidate,
                             const std::optional<std::string>& category,
                             std::exception_ptr failure) const {
  if (!sightings_) return;
  sightings_->Report(
      core::LightBrand::Tuya, kind, std::nullopt, stage,
      TuyaSightings::Payload(std::move(version), points,
                             candidate ? candidate->ProductKey : std::nullopt, category),
      std::move(failure));
}

core::Task<void> TuyaPairingFlow::SearchAsync() {
  // A fault is raised on, so the facade still writes its fault line for the step.
  return SearchStepAsync([this](core::CancellationToken token) {
    return discovery_->DiscoverAsync(kSearchWindow, std::move(token));
  });
}

core::Task<void> TuyaPairingFlow::PairEntryAsync(TuyaEntry entry, std::string name) {
  std::string chosen = TrimEntryText(name).empty() ? entry.Name : std::move(name);
  co_await PairExactAsync(std::move(entry.DevId), std::move(entry.LocalKey), "", std::move(chosen),
                          std::move(entry.Address), true, std::move(entry.Category));
}

core::Task<void> TuyaPairingFlow::PairExactAsync(std::string dev_id, std::string local_key,
                                                 std::string typed_address, std::string name,
                                                 std::optional<std::string> entry_address,
                                                 bool from_entry,
                                                 std::optional<std::string> category) {
  if (!IsDeviceId(dev_id)) {
    flow_.Begin(TuyaPairingState::Failed, kBadId);
    co_return;
  }
  if (!TuyaCodec::IsKey(local_key)) {
    flow_.Begin(TuyaPairingState::Failed, kBadKey);
    co_return;
  }
  std::optional<boost::asio::ip::address> typed;
  if (const std::string text(TrimEntryText(typed_address)); !text.empty()) {
    typed = net::ParseIpAddress(text);
    if (!typed) {
      flow_.Begin(TuyaPairingState::Failed, kBadAddress);
      co_return;
    }
  }
  std::optional<TuyaDiscoveredDevice> candidate;
  flow_.View([&](const TuyaPairingSnapshot& f) {
    for (const TuyaDiscoveredDevice& d : f.Candidates) {
      if (d.DevId == dev_id) candidate = d;
    }
  });
  if (candidate && !candidate->Version) {
    Report(core::SightingKind::Unsupported, core::SightingStage::Pairing,
           candidate->AnnouncedVersion, nullptr, candidate, category, nullptr);
    flow_.Begin(TuyaPairingState::Failed, kOldProtocol);
    co_return;
  }
  const core::CancellationSource step =
      flow_.Begin(TuyaPairingState::Connecting, "Connecting to the light\u2026");

  TuyaLightRecord record;
  record.DevId = dev_id;
  record.LocalKey = local_key;
  record.Name = TrimEntryText(name);
  record.Version = candidate ? TuyaVersions::Text(*candidate->Version) : "3.5";
  std::optional<boost::asio::ip::address> address = typed;
  bool address_from_entry = false;
  if (!address && candidate) address = candidate->Address;
  if (!address && entry_address) {
    address = net::ParseIpAddress(TrimEntryText(*entry_address));
    address_from_entry = address.has_value();
  }

  // Not left Connecting for good; the facade still writes its fault line for the step.
  co_await RunStepAsync(step, PairAsync(step, std::move(record), std::move(candidate), address,
                                        address_from_entry, from_entry, std::move(category)));
}

core::Task<std::optional<boost::asio::ip::address>> TuyaPairingFlow::LocateAsync(
    TuyaLightRecord& record, const core::CancellationSource& step) {
  flow_.Set(step, TuyaPairingState::Connecting, "Looking for the light on this network\u2026");
  TuyaLightRecord search = record;
  search.Address = "0.0.0.0";  // so that the record forms an endpoint
  co_return co_await locator_(std::move(search), step.Token());
}

core::Task<TuyaPairingFlow::ReadResult> TuyaPairingFlow::ReadAtAsync(
    TuyaLightRecord& record, boost::asio::ip::address address,
    const std::optional<TuyaDiscoveredDevice>& candidate, const core::CancellationSource& step) {
  record.Address = address.to_string();
  std::vector<TuyaVersion> versions{TuyaVersion::V35, TuyaVersion::V34, TuyaVersion::V33};
  if (candidate) versions = {*candidate->Version};
  ReadResult result;
  for (const TuyaVersion version : versions) {
    const TuyaDeadline limit(clock_, kReadLimit, step.Token());
    const TuyaEndpoint endpoint{address, record.DevId, record.LocalKey, version, false};
    try {
      TuyaDpMap points = co_await reader_(endpoint, limit.Token());
      record.Version = TuyaVersions::Text(version);
      result.points = std::move(points);
      break;
    } catch (const core::OperationCanceled&) {
      if (step.IsCancellationRequested()) throw;
      result.last_error = std::current_exception();  // the read's own limit: the next version
      continue;
    } catch (const boost::system::system_error&) {
      result.last_error = std::current_exception();  // nothing listens there
      break;
    } catch (const TuyaError&) {
      result.last_error = std::current_exception();
    }
    result.rejected = true;
  }
  co_return result;
}

core::Task<void> TuyaPairingFlow::PairAsync(core::CancellationSource step, TuyaLightRecord record,
                                            std::optional<TuyaDiscoveredDevice> candidate,
                                            std::optional<boost::asio::ip::address> address,
                                            bool address_from_entry, bool from_entry,
                                            std::optional<std::string> category) {
  const std::optional<std::string> candidate_version =
      !candidate           ? std::nullopt
      : candidate->Version ? std::optional<std::string>(TuyaVersions::Text(*candidate->Version))
                           : candidate->AnnouncedVersion;
  ReadResult result;
  if (!address) address = co_await LocateAsync(record, step);
  if (address) {
    result = co_await ReadAtAsync(record, *address, candidate, step);
    if (!result.points && !result.rejected && address_from_entry) {
      // The entry's address is out of date: look for the light by its key.
      const std::optional<boost::asio::ip::address> moved = co_await LocateAsync(record, step);
      if (moved && *moved != *address) {
        address = moved;
        result = co_await ReadAtAsync(record, *moved, candidate, step);
      }
    }
  }
  if (step.IsCancellationRequested()) co_return;

  if (!address) {
    Report(core::SightingKind::Failed, core::SightingStage::Pairing, candidate_version, nullptr,
           candidate, category, nullptr);
    flow_.Set(step, TuyaPairingState::Failed, from_entry ? kEntryNotFound : kNotFoundByKey);
    co_return;
  }
  if (!result.points) {
    Report(core::SightingKind::Failed, core::SightingStage::Pairing, candidate_version, nullptr,
           candidate, category, result.last_error);
    std::string message = result.rejected
                              ? std::string(from_entry ? kEntryKeyRejected : kTypedKeyRejected)
                              : "Couldn't reach a light at " + address->to_string() +
                                    ". Check it is switched on and on this network.";
    flow_.Set(step, TuyaPairingState::Failed, std::move(message));
    co_return;
  }
  const TuyaDpMap& points = *result.points;
  const std::optional<TuyaLightSchema> schema = TuyaLightSchema::Detect(points);
  if (!schema) {
    std::string listed;
    for (const auto& [id, value] : points) {
      listed += (listed.empty() ? "" : ", ") + id + "=" + value.ToString();
    }
    core::Trace::WriteLine("[Tuya] " + record.DevId +
                           " reported no layout Lumora drives: " + listed);
    Report(core::SightingKind::Unsupported, core::SightingStage::Pairing, record.Version, &points,
           candidate, category, nullptr);
    flow_.Set(step, TuyaPairingState::Failed, kNoLayout);
    co_return;
  }
  record.Apply(*schema);

  std::exception_ptr failure;
  try {
    co_await add_light_(record, step.Token());
  } catch (const core::OperationCanceled&) {
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::string message = MessageOf(failure);
    core::Trace::WriteLine("[Tuya] adopting " + record.DevId + " failed: " + message);
    Report(core::SightingKind::Failed, core::SightingStage::Pairing, record.Version, nullptr,
           candidate, category, failure);
    flow_.Set(step, TuyaPairingState::Failed,
              "Connected, but the light couldn't be saved: " + message);
    co_return;
  }
  if (schema->LeavesOut(points)) {
    Report(core::SightingKind::Limited, core::SightingStage::Configure, record.Version, &points,
           candidate, category, nullptr);
  }
  std::string paired = record.Name.empty() ? kDefaultName : record.Name;
  flow_.Set(step, TuyaPairingState::Paired, "Paired " + paired + ". It will appear in a moment.",
            [&](TuyaPairingSnapshot& f) { f.PairedName = paired; });
}

std::vector<TuyaDiscoveredDevice> TuyaMockPairing::CannedDevices() {
  return {{TuyaMockPairing::kCornerLampId,
           boost::asio::ip::make_address(TuyaMockPairing::kCornerLampAddress), TuyaVersion::V35,
           "keymockproduct", std::nullopt},
          {TuyaMockPairing::kOldLightId,
           boost::asio::ip::make_address(TuyaMockPairing::kOldLightAddress), std::nullopt,
           "keymockold", std::nullopt}};
}

std::unique_ptr<TuyaPairingFlow> TuyaMockPairing::Create(core::MockPairingMode& mode,
                                                         core::IClock& clock) {
  const core::Duration delay = mode.StepDelay();
  auto add = [&mode](TuyaLightRecord record, core::CancellationToken) -> core::Task<void> {
    mode.AddPairedLight(core::LightBrand::Tuya, record.Name.empty() ? "Corner lamp" : record.Name);
    co_return;
  };
  auto read = [&clock, delay](TuyaEndpoint,
                              core::CancellationToken token) -> core::Task<TuyaDpMap> {
    co_await core::Delay(clock, delay, token);
    co_return TuyaDpMap{{"20", TuyaDpValue::Of(true)},
                        {"21", TuyaDpValue::Of("colour")},
                        {"22", TuyaDpValue::Of(500)},
                        {"23", TuyaDpValue::Of(500)},
                        {"24", TuyaDpValue::Of("000003e803e8")}};
  };
  auto locate = [&clock, delay](TuyaLightRecord, core::CancellationToken token)
      -> core::Task<std::optional<boost::asio::ip::address>> {
    co_await core::Delay(clock, delay, token);
    co_return boost::asio::ip::make_address(kCornerLampAddress);
  };
  return std::make_unique<TuyaPairingFlow>(
      std::move(add),
      std::make_shared<lights::kit::CannedDiscovery<ITuyaDiscovery, TuyaDiscoveredDevice>>(
          clock, delay, CannedDevices()),
      std::move(read), std::move(locate), nullptr, clock);
}

core::Task<TuyaCloudResult> TuyaMockPairing::FetchLightsAsync(core::IClock& clock,
                                                              core::Duration step_delay,
                                                              std::string access_id,
                                                              std::string access_secret,
                                                              core::CancellationToken token) {
  co_await core::Delay(clock, step_delay, token);
  const std::string_view id = TrimEntryText(access_id);
  const std::string_view secret = TrimEntryText(access_secret);
  static constexpr std::pair<std::string_view, TuyaCloudProblem> kProblems[] = {
      {"wrong", TuyaCloudProblem::WrongCodes},   {"offline", TuyaCloudProblem::Unreachable},
      {"expired", TuyaCloudProblem::TrialEnded}, {"noaccess", TuyaCloudProblem::NoAccess},
      {"nolights", TuyaCloudProblem::NoLights},  {"unlinked", TuyaCloudProblem::NotLinked}};
  TuyaCloudProblem problem = TuyaCloudProblem::None;
  for (const auto& [text, named] : kProblems) {
    if (secret == text) problem = named;
  }
  if (id.empty() || secret.empty()) problem = TuyaCloudProblem::WrongCodes;
  if (problem != TuyaCloudProblem::None) co_return TuyaCloudResult{.Problem = problem};
  co_return TuyaCloudResult{
      .Lights = {{.Name = "Corner lamp", .DevId = kCornerLampId, .LocalKey = kCornerLampKey},
                 {.Name = "Desk strip",
                  .DevId = std::string("bf") + kCornerLampKey + "desk",
                  .LocalKey = "4b9e07f2c15ad368"}}};
}

}  // namespace lumora::tuya
