/*
 * Finds lights, builds an entry for each and keeps its shown state in step with the device. A
 * sweep merges the discovered devices by id, tears down entries that no longer match and only then
 * sets up new ones or retries a backlight. A refresh reads the white light first and the backlight
 * second, over the one link that both writers share. Entries are shared as const and are replaced
 * rather than edited, so a refresh can go on with the entry it holds while a sweep swaps it.
 */
#include "engine/lights/litra/litra_light_provider.h"

#include <fmt/format.h>

#include <map>

#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/kit/caught.h"
#include "engine/lights/litra/litra_log_text.h"
#include "engine/lights/litra/litra_readers.h"

namespace lumora::litra {
namespace {

constexpr util::Color kWhite{255, 255, 255, 255};

// A product id without a model row counts as not USB, so such a device gives way to a USB one with
// the same id.
bool IsUsb(const LitraDevice& device) {
  const std::optional<LitraModel> model = LitraModel::ByProductId(device.ProductId);
  return model && model->Connectivity == core::Connectivity::Usb;
}

// RefreshOneAsync compares this text to decide what to log, so changes lost in rounding stay
// quiet: 41.6 and 42.3 both read "brightness 42%".
std::string Describe(const LitraBacklightReadState& reply) {
  if (!reply.BrightnessPercent) return "brightness no answer";
  return fmt::format("brightness {:.0f}%", *reply.BrightnessPercent);
}

std::string Tag(const std::string& id) { return "[litra " + id + "] "; }

}  // namespace

// The light and its backlight share one link, so a pending write of either holds back the reads of
// both.
bool LitraLightProvider::Entry::HasAnyOutstanding() const {
  return writer->HasAnyOutstanding() || (backlight && backlight->writer->HasAnyOutstanding());
}

LitraLightProvider::LitraLightProvider(core::LightManager& manager,
                                       std::shared_ptr<ILitraDiscovery> discovery,
                                       LitraLinkOpener link_opener, core::Executor executor,
                                       core::IClock& clock, Options options)
    : manager_(manager),
      discovery_(std::move(discovery)),
      link_opener_(std::move(link_opener)),
      executor_(executor),
      clock_(clock),
      options_(std::move(options)),
      devices_(*this, std::move(executor)) {
  // The checks look at the members because the parameters have already been moved from.
  if (!discovery_) throw core::ArgumentNullError("discovery");
  if (!link_opener_) throw core::ArgumentNullError("linkOpener");
  if (!options_.sightings) throw core::ArgumentNullError("sightings");
}

LitraLightProvider::~LitraLightProvider() = default;

void LitraLightProvider::Start() {
  // At most four devices are read at once; each device's link paces its own reports.
  devices_.Start(clock_, options_.sweep_interval, options_.refresh_interval, kRefreshSlots, "litra",
                 &discovery_->DevicesChanged());
}

std::vector<std::string> LitraLightProvider::DeviceIds() const { return devices_.Ids(); }

// Without a device, as for a failed discovery, the sighting carries neither model nor payload. A
// device with an unknown product id still gets a payload, just no model name.
void LitraLightProvider::ReportFailure(const std::shared_ptr<core::ILightSightings>& sightings,
                                       const std::optional<LitraDevice>& device,
                                       core::SightingStage stage, std::exception_ptr failure) {
  if (device && device->IsMock) return;
  std::optional<std::string> model;
  std::shared_ptr<const LitraHidPayload> payload;
  if (device) {
    if (auto row = LitraModel::ByProductId(device->ProductId)) model = row->Name;
    payload = LitraHidPayload::Create(LitraModel::kVendorId, device->ProductId,
                                      device->OutputReportLength);
  }
  sightings->Report(core::LightBrand::Litra, core::SightingKind::Failed, std::move(model), stage,
                    std::move(payload), std::move(failure));
}

std::function<void(std::exception_ptr)> LitraLightProvider::WriteFailureReporter(
    const LitraDevice& device) const {
  // The writers outlive nothing of the provider: the callback holds its own copies.
  return [sightings = options_.sightings, device](std::exception_ptr failure) {
    ReportFailure(sightings, device, core::SightingStage::Write, std::move(failure));
  };
}

void LitraLightProvider::SweepFailed(std::exception_ptr failure) const {
  ReportFailure(options_.sightings, std::nullopt, core::SightingStage::Discovery, failure);
}

// Removal runs before set-up, so a device that kept its id but changed path loses its old entry
// and gets a new one within the same sweep.
core::Task<void> LitraLightProvider::SweepAsync(core::CancellationToken stop) {
  const std::vector<LitraDevice> discovered = co_await discovery_->DiscoverAsync(stop);

  // One light seen over two links: the USB one wins.
  std::vector<LitraDevice> gathered;
  // Maps an id to its index in gathered. For A over wireless, then B, then A over USB, the third
  // replaces slot 0 in place: gathered is A over USB, B, and the map stays valid.
  std::map<std::string, std::size_t> by_id;
  for (const LitraDevice& d : discovered) {
    // The size is taken before the push_back below, so it is the index the new device will get.
    // For an id already present, emplace changes nothing and returns the earlier index.
    auto [it, fresh] = by_id.emplace(d.Id, gathered.size());
    if (fresh) {
      gathered.push_back(d);
    } else if (!IsUsb(gathered[it->second]) && IsUsb(d)) {
      gathered[it->second] = d;
    }
  }

  // Gone, or moved to another path.
  const auto removed = devices_.TakeGone([&](const std::string& id, const Entry& entry) {
    const auto found = by_id.find(id);
    return found == by_id.end() || gathered[found->second].DevicePath != entry.device.DevicePath;
  });
  // The lights leave the list before their writers and link are disposed. Disposal normally runs
  // in the background, so a slow one does not hold up the sweep.
  for (const auto& entry : removed) {
    manager_.Remove(entry->device.Id);
    if (entry->backlight) {
      const std::string backlight_id = entry->backlight->light->Id();
      manager_.Remove(backlight_id);
      core::Trace::WriteLine(Tag(backlight_id) + "backlight card removed: " + entry->device.Id +
                             " is gone or changed link");
    }
    if (!devices_.Scope().Start(DisposeEntryAsync(entry), "litra entry disposal")) {
      co_await DisposeEntryAsync(entry);  // the provider is stopping: no background left
    }
  }

  for (const LitraDevice& device : gathered) {
    if (const auto existing = devices_.Find(device.Id)) {
      // A known device is otherwise left as it was set up: a new name under the same id and path
      // does not reach its entry.
      if (existing->retry_backlight) co_await RetryBacklightAsync(device, existing, stop);
      continue;
    }
    const std::optional<LitraModel> model = LitraModel::ByProductId(device.ProductId);
    if (!model) continue;
    co_await SetUpAsync(device, *model, stop);
  }
}

// Opens the link, reads the first state, builds writer, light and optional backlight, then
// publishes the entry and finally the lights. The link exists before the try block because a
// missing one leaves nothing to dispose.
core::Task<void> LitraLightProvider::SetUpAsync(LitraDevice device, LitraModel model,
                                                core::CancellationToken stop) {
  const std::shared_ptr<ILitraLink> link = link_opener_(device);
  if (!link) throw std::runtime_error("no link for " + device.DevicePath);

  std::shared_ptr<LitraLightWriter> writer;
  Adoption adoption;
  std::shared_ptr<const Entry> entry;
  // co_await is not allowed inside a catch handler, so the exception is stored and the cleanup
  // awaits after the block.
  std::exception_ptr failure;
  try {
    // Read before the light exists, so it appears with the device's own values. Missing values are
    // filled in one by one: a reply with brightness 40 and no temperature shows 40 at 5000 K, and
    // no power answer shows off.
    const LitraReadState state = co_await SafeReadAsync(device.Id, link, model, stop);
    writer = std::make_shared<LitraLightWriter>(link, model, executor_, clock_, device.Id,
                                                WriteFailureReporter(device));
    auto light = std::make_shared<LitraLight>(
        LitraLight::Init{.id = device.Id,
                         .name = device.Name,
                         .writer = writer,
                         .is_on = state.On.value_or(false),
                         .serial = device.Serial,
                         .gate = std::make_shared<core::ReadbackGate>(clock_),
                         .minimum_kelvin = static_cast<double>(model.MinKelvin),
                         .maximum_kelvin = static_cast<double>(model.MaxKelvin),
                         .brightness = state.BrightnessPercent.value_or(kDefaultBrightness),
                         .kelvin = state.Kelvin.value_or(kDefaultKelvin)});
    light->SetIdentity(model.Name, model.Icon);
    light->SetConnectivity(model.Connectivity);
    adoption = co_await TryCreateBacklightAsync(device, link, model, stop);
    // Building the entry can still throw once the backlight is adopted, which is why the cleanup
    // below also looks at adoption.backlight.
    entry = std::make_shared<const Entry>(Entry{.light = light,
                                                .writer = writer,
                                                .link = link,
                                                .model = model,
                                                .device = device,
                                                .backlight = adoption.backlight,
                                                .retry_backlight = adoption.retry});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // A set-up that failed half-way leaves nothing open behind it.
    co_await DisposePartsAsync(device.Id, writer,
                               adoption.backlight ? adoption.backlight->writer : nullptr, link);
    std::rethrow_exception(failure);
  }

  // The entry must be registered before its lights are listed. When it is refused, nothing has
  // been listed yet and disposing the entry is all that is left to undo.
  if (!devices_.TryAdd(device.Id, entry)) {
    co_await DisposeEntryAsync(entry);
    co_return;
  }
  manager_.Add(entry->light);
  if (entry->backlight) {
    manager_.Add(entry->backlight->light);
    core::Trace::WriteLine(Tag(entry->backlight->light->Id()) + "backlight card added beside " +
                           device.Id);
  }
}

// Turns a failed first read into an empty state, so that a device that does not answer yet still
// gets its light. Cancellation gives the same empty state but leaves no trace line.
core::Task<LitraReadState> LitraLightProvider::SafeReadAsync(std::string id,
                                                             std::shared_ptr<ILitraLink> link,
                                                             LitraModel model,
                                                             core::CancellationToken stop) {
  const auto [state, failure] = co_await lights::kit::CatchAsync(
      LitraStateReader::ReadAsync(std::move(link), std::move(model), stop));
  if (!failure) co_return state;
  // The light starts from its defaults; the refresh reads it again.
  if (!core::IsCancellation(failure)) {
    core::Trace::WriteLine(
        Tag(id) + "first state read failed, starting from the defaults: " + FailureText(failure));
  }
  co_return LitraReadState{};
}

// Has three results: a backlight; none with retry, when the check failed; none without retry, when
// the features are absent. A failure while building the light is thrown to the caller instead. The
// link stays the caller's in every case.
core::Task<LitraLightProvider::Adoption> LitraLightProvider::TryCreateBacklightAsync(
    LitraDevice device, std::shared_ptr<ILitraLink> link, LitraModel model,
    core::CancellationToken stop) {
  const std::string backlight_id = device.Id + kBacklightSuffix;
  std::optional<LitraBacklightFeatures> features;
  LitraBacklightReadState reply;
  std::exception_ptr check_failure;
  try {
    features = co_await LitraBacklightFeatures::ReadAsync(link, device.Id, clock_, stop);
    if (features) {
      // The clock starts after the feature lookup, so the logged time covers the brightness read
      // alone.
      const core::TimePoint started = clock_.Now();
      reply = co_await LitraBacklightStateReader::ReadAsync(link, *features, stop);
      core::Trace::WriteLine(fmt::format(
          "{}backlight adopted: brightness feature at 0x{:02X}, zone feature at 0x{:02X}; device "
          "reported {}, in {} ms",
          Tag(backlight_id), features->BrightnessIndex, features->ZonesIndex, Describe(reply),
          WholeMilliseconds(clock_.Now() - started)));
    }
  } catch (...) {
    check_failure = std::current_exception();
  }
  if (check_failure) {
    core::Trace::WriteLine(Tag(device.Id) +
                           "backlight not adopted yet: the backlight check failed, " +
                           FailureText(check_failure) + "; asking again next sweep");
    // A check that failed while stopping asks for no retry, as there is no next sweep to make it.
    co_return Adoption{nullptr, !stop.IsCancellationRequested()};
  }
  if (!features) {
    core::Trace::WriteLine(Tag(device.Id) +
                           "backlight not adopted: the device did not report both backlight "
                           "features (0x8040 and 0x8081)");
    // This answer is final for the entry: the device is asked again only after its entry was
    // removed and set up anew.
    co_return Adoption{nullptr, false};
  }

  // Only brightness is taken from the device here. Power and colour come from the settings, or
  // start as off and white.
  const core::SavedLightState defaults{.Colour = kWhite, .IsOn = false};
  core::SavedLightState saved = defaults;
  std::optional<core::LightSettings> settings;
  std::string kept;
  // When this is skipped, settings stays empty and the light is built without a store.
  if (options_.settings && !device.IsMock) {
    settings.emplace(options_.settings, backlight_id);
    saved = settings->Load(defaults);
    kept = " from settings, off and white when none was saved";
  } else {
    kept = std::string(" and not kept: ") +
           (device.IsMock ? "Mock pairing persists nothing" : "no settings store");
  }
  core::Trace::WriteLine(fmt::format("{}power and colour shown as {}, #{:02X}{:02X}{:02X}{}",
                                     Tag(backlight_id), saved.IsOn ? "on" : "off", saved.Colour.R,
                                     saved.Colour.G, saved.Colour.B, kept));

  auto writer = std::make_shared<LitraBacklightWriter>(link, *features, backlight_id, executor_,
                                                       clock_, WriteFailureReporter(device));
  std::shared_ptr<LitraBacklight> light;
  std::exception_ptr failure;
  try {
    light = std::make_shared<LitraBacklight>(
        LitraBacklight::Init{.id = backlight_id,
                             .name = device.Name + " backlight",
                             .writer = writer,
                             .is_on = saved.IsOn,
                             .colour = saved.Colour,
                             .serial = device.Serial,
                             .settings = std::move(settings),
                             .brightness = reply.BrightnessPercent.value_or(kDefaultBrightness),
                             .gate = std::make_shared<core::ReadbackGate>(clock_)});
    light->SetIdentity(model.Name, model.Icon);
    light->SetConnectivity(model.Connectivity);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Only the writer was made here, so only it is disposed. The link may belong to an entry that
    // lives on, as it does in a retry.
    co_await writer->DisposeAsync();
    std::rethrow_exception(failure);
  }
  // The adoption trace already gave this reply, so it is remembered and the first refresh does not
  // repeat it. With no answer it stays empty, and the first brightness to arrive is logged.
  auto backlight = std::make_shared<BacklightEntry>(BacklightEntry{
      .light = light,
      .writer = writer,
      .features = *features,
      .last_reply = reply.BrightnessPercent ? std::optional(Describe(reply)) : std::nullopt});
  co_return Adoption{backlight, false};
}

// Asks again over the entry's existing link and publishes the result as a changed copy, leaving
// the white light and its writer untouched.
core::Task<void> LitraLightProvider::RetryBacklightAsync(LitraDevice device,
                                                         std::shared_ptr<const Entry> entry,
                                                         core::CancellationToken stop) {
  const Adoption adoption =
      co_await TryCreateBacklightAsync(device, entry->link, entry->model, stop);
  auto copy = std::make_shared<Entry>(*entry);
  copy->backlight = adoption.backlight;
  copy->retry_backlight = adoption.retry;
  // Replaced even when no backlight was found, because the copy also carries the new retry flag.
  // That is how a final "no features" answer ends the asking.
  const bool replaced = devices_.Replace(device.Id, entry, std::move(copy));
  if (!adoption.backlight) co_return;
  if (!replaced) {
    // The copy did not get in, so nobody else would dispose the new writer. The light is not
    // listed either.
    co_await adoption.backlight->writer->DisposeAsync();
    co_return;
  }
  manager_.Add(adoption.backlight->light);
  core::Trace::WriteLine(Tag(adoption.backlight->light->Id()) + "backlight card added beside " +
                         device.Id);
}

// Reads white light and backlight in turn, giving way to pending writes: a reading taken while a
// write is on its way could show the old value.
core::Task<void> LitraLightProvider::RefreshOneAsync(std::shared_ptr<const Entry> entry,
                                                     core::CancellationToken stop) {
  if (entry->HasAnyOutstanding()) co_return;
  const auto outstanding = [entry] { return entry->HasAnyOutstanding(); };
  std::exception_ptr failure;
  try {
    // The token has to be taken before the read starts, so that the gate can tell a reading from
    // writes recorded while it was under way.
    const core::ReadbackToken token = entry->light->CaptureReadback();
    const LitraReadState state =
        co_await LitraStateReader::ReadAsync(entry->link, entry->model, stop, outstanding);
    entry->light->ApplyDeviceState(token, state.On, state.BrightnessPercent, state.Kelvin);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (!core::IsCancellation(failure)) {
      ReportFailure(options_.sightings, entry->device, core::SightingStage::Refresh, failure);
    }
    // A failed white read ends this refresh, so the backlight is not read until a later one.
    co_return;
  }

  const std::shared_ptr<BacklightEntry> backlight = entry->backlight;
  // Asked a second time because a write may have been requested while the first read was awaited.
  if (!backlight || entry->HasAnyOutstanding()) co_return;
  try {
    const core::ReadbackToken token = backlight->light->CaptureReadback();
    const LitraBacklightReadState reply = co_await LitraBacklightStateReader::ReadAsync(
        entry->link, backlight->features, stop, outstanding);
    // Cleared by a read that did not throw, so a failure that returns later is logged again even
    // if its text is the same.
    backlight->last_failure.reset();
    if (reply.BrightnessPercent) {
      std::string description = Describe(reply);
      // An empty last_reply differs from every text, so a first reply is always logged.
      if (description != backlight->last_reply) {
        core::Trace::WriteLine(Tag(backlight->light->Id()) + "device reported " + description);
        backlight->last_reply = std::move(description);
      }
    }
    backlight->light->ApplyDeviceState(token, reply.BrightnessPercent);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !core::IsCancellation(failure)) {
    // The sighting is reported on each failure, the trace line only when the text changes: three
    // equal failures in a row give three reports and one line.
    ReportFailure(options_.sightings, entry->device, core::SightingStage::Refresh, failure);
    const std::string text = FailureText(failure);
    if (text != backlight->last_failure) {
      core::Trace::WriteLine(Tag(backlight->light->Id()) + "backlight read failed, " + text);
      backlight->last_failure = text;
    }
  }
}

// Takes whatever parts exist, so it serves both a half-built set-up and a complete entry. Null
// parts are skipped.
core::Task<void> LitraLightProvider::DisposePartsAsync(
    std::string id, std::shared_ptr<LitraLightWriter> writer,
    std::shared_ptr<LitraBacklightWriter> backlight, std::shared_ptr<ILitraLink> link) {
  std::vector<core::Task<void>> steps;
  // The writers are awaited before the link, since they send through it.
  if (writer) steps.push_back(writer->DisposeAsync());
  if (backlight) steps.push_back(backlight->DisposeAsync());
  if (link) steps.push_back(link->DisposeAsync());
  // Each step runs whatever the one before it did.
  std::exception_ptr failure;
  for (core::Task<void>& step : steps) {
    try {
      co_await std::move(step);
    } catch (...) {
      // Keeps just the latest failure: if the writer and the link both fail, the trace names the
      // link's. Nothing is rethrown, so callers can go on with their own cleanup.
      failure = std::current_exception();
    }
  }
  if (failure) core::Trace::WriteLine(Tag(id) + "disposal failed: " + FailureText(failure));
}

// Disposes writers and link only. Taking the lights off the list is up to the sweep.
core::Task<void> LitraLightProvider::DisposeEntryAsync(std::shared_ptr<const Entry> entry) {
  co_await DisposePartsAsync(entry->device.Id, entry->writer,
                             entry->backlight ? entry->backlight->writer : nullptr, entry->link);
}

core::Task<void> LitraLightProvider::DisposeAsync() { return devices_.DisposeAsync(); }

}  // namespace lumora::litra
