/*
 * Turns a listing of HID interfaces into the Litra lights of one sweep. Interfaces are narrowed by
 * vendor and product, then by whether they take HID++ commands, and each one left needs a serial,
 * from the system or from the cache in front of a HID++ read. The paths that pass are collected on
 * the way and tell the cache at the end what to forget. A light whose serial read times out, fails
 * in I/O or gives nothing is left out and tried again in the next sweep.
 */
#include "engine/lights/litra/hid_litra_discovery.h"

#include <algorithm>

#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/kit/caught.h"
#include "engine/lights/litra/hid_litra_link.h"
#include "engine/lights/litra/litra_light_id.h"
#include "engine/lights/litra/litra_log_text.h"
#include "engine/lights/litra/litra_maker.h"
#include "engine/lights/litra/litra_model.h"
#include "engine/lights/litra/litra_readers.h"
#include "engine/net/hid/blocking_call.h"
#include "engine/net/hid/hid_errors.h"
#include "engine/net/hid/hid_report_descriptor.h"

namespace lumora::litra {
bool LitraHidppCollection::IsCommandCollection(const std::vector<std::uint16_t>& usage_pages,
                                               int input_length, int output_length) {
  if (std::find(usage_pages.begin(), usage_pages.end(), kHidppPage) != usage_pages.end()) {
    return true;
  }
  // A descriptor that names other pages settles the matter, so 20-byte reports help only an
  // interface with no page at all.
  if (!usage_pages.empty()) return false;
  return input_length == 20 && output_length == 20;
}

core::Task<std::optional<std::string>> LitraSerialCache::TryGetAsync(std::string path, Read read) {
  {
    // The lock is let go before the read below, since a mutex must not stay held while a coroutine
    // is suspended and may resume on another thread. Two callers that miss on the same path at
    // once both read, and the later serial stays.
    std::lock_guard lock(mu_);
    if (auto it = serials_.find(path); it != serials_.end()) co_return it->second;
  }
  std::optional<std::string> serial;
  std::exception_ptr skipped;
  try {
    serial = co_await read();
  } catch (const hid::HidIoError&) {
    skipped = std::current_exception();
  } catch (const hid::HidTimeoutError&) {
    skipped = std::current_exception();
  }
  if (skipped) {
    LogSkip(path, FailureMessage(skipped));
    co_return std::nullopt;
  }
  if (!serial) {
    LogSkip(path, "no answer");
    co_return std::nullopt;
  }
  std::lock_guard lock(mu_);
  serials_[path] = *serial;
  co_return serial;
}

void LitraSerialCache::LogSkip(const std::string& path, const std::string& reason) {
  {
    std::lock_guard lock(mu_);
    auto it = last_skip_.find(path);
    // The same reason at the same path stays quiet in later sweeps; a different one is logged and
    // takes its place.
    if (it != last_skip_.end() && it->second == reason) return;
    last_skip_[path] = reason;
  }
  core::Trace::WriteLine("[litra] serial read failed at " + path +
                         ", trying again next sweep: " + reason);
}

void LitraSerialCache::Prune(const std::set<std::string>& present) {
  std::lock_guard lock(mu_);
  std::erase_if(serials_, [&](const auto& e) { return !present.contains(e.first); });
  std::erase_if(last_skip_, [&](const auto& e) { return !present.contains(e.first); });
}

HidLitraDiscovery::HidLitraDiscovery(std::shared_ptr<hid::IHidDeviceList> devices,
                                     core::Executor blocking,
                                     std::shared_ptr<core::ILightSightings> sightings)
    : devices_(std::move(devices)),
      blocking_(std::move(blocking)),
      sightings_(std::move(sightings)) {
  if (!devices_) throw core::ArgumentNullError("devices");
}

core::Task<std::optional<std::string>> HidLitraDiscovery::ReadSerialAsync(std::string path,
                                                                          int output_length) {
  // Unpaced and through the layer on every platform: one short exchange per new device.
  const std::shared_ptr<HidLitraLink> link =
      HidLitraLink::Create(devices_, std::move(path), output_length, blocking_);
  // The failure is carried out as a value because co_await is not allowed inside a catch handler,
  // and the link has to be disposed on both outcomes before the error goes on.
  const auto [serial, failure] =
      co_await lights::kit::CatchAsync(LitraSerialReader::ReadAsync(link, {}));
  co_await link->DisposeAsync();
  if (failure) std::rethrow_exception(failure);
  co_return serial;
}

core::Task<std::vector<LitraDevice>> HidLitraDiscovery::DiscoverAsync(
    core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  // A failed listing fails the sweep: read as "no devices" it would remove every light.
  std::vector<hid::HidDeviceInfo> listed =
      co_await hid::RunBlocking(blocking_, [devices = devices_] { return devices->Enumerate(); });

  struct Candidate {
    hid::HidDeviceInfo info;
    LitraModel model;
  };
  std::vector<Candidate> candidates;
  for (hid::HidDeviceInfo& info : listed) {
    if (info.VendorId != kLogitech) continue;
    if (std::optional<LitraModel> model = LitraModel::ByProductId(info.ProductId)) {
      candidates.push_back({std::move(info), *model});
      continue;
    }
    if (!LitraModel::IsInLitraBlock(info.ProductId)) continue;
    bool first_time = false;
    {
      std::lock_guard lock(mu_);
      // The insert tells whether the path is new. Paths are never taken out, so a device that
      // returns at the same path is not reported again by this object.
      first_time = reported_unsupported_.insert(info.Path).second;
    }
    if (!first_time) continue;
    if (const auto& sightings = sightings_) {
      sightings->Report(core::LightBrand::Litra, core::SightingKind::Unsupported, std::nullopt,
                        core::SightingStage::Discovery,
                        LitraHidPayload::Create(info.VendorId, info.ProductId, 0), nullptr);
    }
  }

  std::vector<LitraDevice> found;
  std::set<std::string> seen;
  for (Candidate& c : candidates) {
    std::vector<std::uint16_t> pages;
    if (c.info.ReportDescriptor) {
      pages = hid::HidReportDescriptor::Parse(*c.info.ReportDescriptor).TopLevelUsagePages();
    }
    // A missing length becomes -1, which cannot pass for the 20 bytes that an interface without
    // usage pages must have.
    const int input_length = c.info.MaxInputReportLength.value_or(-1);
    const int output_length = c.info.MaxOutputReportLength.value_or(-1);
    if (!LitraHidppCollection::IsCommandCollection(pages, input_length, output_length)) continue;
    // The path is noted before the serial is sought, so a light that does not tell its serial
    // still counts as present and Prune keeps its last logged reason. A path listed twice is taken
    // once.
    if (!seen.insert(c.info.Path).second) continue;

    std::optional<std::string> serial =
        text::IsAsciiBlank(c.info.Serial) ? std::nullopt : c.info.Serial;
    if (!serial) {
      serial = co_await cache_.TryGetAsync(c.info.Path, [this, path = c.info.Path, output_length] {
        return ReadSerialAsync(path, output_length);
      });
      if (!serial) continue;
    }
    found.push_back(
        LitraDevice{.Id = LitraLightId::Create(c.model.IdentityProductId, serial, c.info.Path),
                    .Name = core::BrandNames::ModelName(kMaker.brand.name, c.model.Name),
                    .ProductId = c.info.ProductId,
                    .DevicePath = c.info.Path,
                    .OutputReportLength = output_length < 1 ? 20 : output_length,
                    .Serial = serial,
                    .IsMock = false});
  }
  // A failed listing never gets here, so it does not empty the cache.
  cache_.Prune(seen);
  co_return found;
}

}  // namespace lumora::litra
