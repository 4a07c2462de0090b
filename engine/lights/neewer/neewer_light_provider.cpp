/*
 * Finds lights by their advertisements, builds a light object and a writer for each, and runs one
 * link loop per device. Scanner events go through OnFound to Adopt, which publishes an Entry and
 * starts LinkLoopAsync; that loop waits for demand, connects, and stays in HoldLinkAsync until the
 * link drops or is released. While a link is held, a poll asks for the power state and
 * OnPowerReport passes answers on to the light. The device map and lifecycle flags sit behind mu_,
 * the per-connection state behind each Entry's own mutex. DisposeAsync stops the scan, then the
 * loops, and disposes the writers last.
 */
#include "engine/lights/neewer/neewer_light_provider.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/delay.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/links/readback_gate.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/core/model/light_id.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/neewer/neewer_maker.h"
#include "engine/net/ble/mesh_link_connect.h"

namespace lumora::neewer {
namespace {

int Nearest(double value) { return static_cast<int>(std::nearbyint(value)); }

// Whether `text` starts with a MAC in colon form: six pairs of hex digits.
bool StartsWithColonMac(std::string_view text) {
  // Twelve digits and five colons make 17 characters; the colons stand at 2, 5, 8, 11 and 14,
  // where i % 3 is 2.
  if (text.size() < 17) return false;
  for (std::size_t i = 0; i < 17; ++i) {
    // The cast matters because isxdigit is undefined for negative char values.
    const bool ok =
        i % 3 == 2 ? text[i] == ':' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!ok) return false;
  }
  return true;
}

// Gives every light class the same function signature so that they fit in one table. The table is
// indexed by the numeric value of NeewerShape, so its order has to follow that enum.
template <class L>
std::shared_ptr<NeewerFixtureLight> MakeLight(NeewerLightArgs args) {
  return std::make_shared<L>(std::move(args));
}

// By NeewerShape.
constexpr std::shared_ptr<NeewerFixtureLight> (*kLightOfShape[])(NeewerLightArgs) = {
    &MakeLight<NeewerDaylightLight>, &MakeLight<NeewerLight>, &MakeLight<NeewerTintableLight>,
    &MakeLight<NeewerColourLight>, &MakeLight<NeewerTintableColourLight>};

}  // namespace

// All that belongs to one adopted device. The members above the mutex are filled in by Adopt
// before the entry is published and are not reassigned later, so they are read without a lock. In
// devices_, a null pointer instead of an entry means that Adopt is still building it.
struct NeewerLightProvider::Entry {
  std::shared_ptr<NeewerFixtureLight> light;
  std::shared_ptr<NeewerLightWriter> writer;
  std::shared_ptr<const NeewerAdvertPayload> payload;
  NeewerProtocol protocol = NeewerProtocol::Split;
  std::unique_ptr<core::LinkIdleGate> gate;

  mutable std::mutex mu;  // guards the members below
  // Set while HoldLinkAsync holds a connection, otherwise null.
  std::shared_ptr<net::INeewerBleLink> link;
  // Stays empty until an advertisement yields one, and is sought for Infinity devices alone.
  std::optional<Mac> mac;
  // Ends the current hold when cancelled; its address also tells one connection from the next.
  std::shared_ptr<core::CancellationSource> drop;
  // Captured before the oldest power query still unanswered; the next valid report uses it up.
  std::optional<core::ReadbackToken> query_token;
};

// dispatch_ and activity_ are built from options_, so options_ has to be declared before them in
// the class. Without a dispatcher in the options, callbacks run directly on the calling thread.
NeewerLightProvider::NeewerLightProvider(core::LightManager& lights,
                                         std::shared_ptr<net::INeewerTransport> transport,
                                         std::shared_ptr<core::ISettingsService> settings,
                                         core::Executor executor, core::IClock& clock,
                                         Options options)
    : lights_(lights),
      transport_(std::move(transport)),
      settings_(std::move(settings)),
      executor_(executor),
      clock_(clock),
      options_(std::move(options)),
      dispatch_(options_.dispatch ? options_.dispatch
                                  : Dispatcher([](const std::function<void()>& f) { f(); })),
      activity_(core::LightLinkActivity::SharedOrPrivate(options_.activity, clock)),
      scope_(executor) {
  if (!transport_) throw core::ArgumentNullError("transport");
}

NeewerLightProvider::~NeewerLightProvider() = default;

// Dropping the colons makes both spellings of an address give one id: A1:B2:C3:D4:E5:F6 becomes
// neewer-A1B2C3D4E5F6 before it goes through Safe.
std::string NeewerLightProvider::LightIdFor(std::string_view device_id) {
  std::string id = "neewer-";
  for (char c : device_id) {
    if (c != ':') id.push_back(c);
  }
  return core::LightId::Safe(id);
}

NeewerShape NeewerLightProvider::ShapeOf(const NeewerModel& model) {
  // Tested first, so the colour and tint flags do not matter for a daylight model.
  if (model.IsDaylight()) return NeewerShape::Daylight;
  if (model.SupportsColour) {
    return model.SupportsTint ? NeewerShape::TintableColour : NeewerShape::Colour;
  }
  return model.SupportsTint ? NeewerShape::TintableWhite : NeewerShape::White;
}

std::shared_ptr<const NeewerAdvertPayload> NeewerLightProvider::AdvertOf(
    const NeewerAdvertisement& ad) {
  const auto identity = NeewerModel::IdentityFor(ad.name);
  return NeewerAdvertPayload::Create(ad.name, identity ? identity->Name : std::nullopt,
                                     NeewerModel::AppLightType(ad.name));
}

// Rewrites ids inside a longer text: "neewer-A1:B2:C3:D4:E5:F6" becomes "neewer-A1B2C3D4E5F6" and
// everything else is copied as it stands. A second run changes nothing, because no colon form is
// left after the prefix.
std::string NeewerLightProvider::MigrateLegacyIds(std::string_view text) {
  static constexpr std::string_view kPrefix = "neewer-";
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(kPrefix, at)) != std::string_view::npos;) {
    const std::size_t mac = found + kPrefix.size();
    out.append(text.substr(at, mac - at));
    // Moving past the prefix before the test guarantees progress when no MAC follows.
    at = mac;
    if (!StartsWithColonMac(text.substr(mac))) continue;
    for (char c : text.substr(mac, 17)) {
      if (c != ':') out.push_back(c);
    }
    at = mac + 17;
  }
  out.append(text.substr(at));
  return out;
}

std::shared_ptr<NeewerFixtureLight> NeewerLightProvider::LightOf(
    const std::string& device_id) const {
  std::lock_guard lock(mu_);
  // Null both for an unknown device and for one still being built.
  auto it = devices_.find(device_id);
  return it == devices_.end() || !it->second ? nullptr : it->second->light;
}

void NeewerLightProvider::ReportSighting(core::SightingKind kind, std::optional<std::string> model,
                                         core::SightingStage stage,
                                         std::shared_ptr<const NeewerAdvertPayload> payload,
                                         std::exception_ptr failure) const {
  if (!options_.sightings) return;
  options_.sightings->Report(core::LightBrand::Neewer, kind, std::move(model), stage,
                             std::move(payload), std::move(failure));
}

void NeewerLightProvider::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || disposing_) return;
    // Set before the scanner exists, so a second call returns early even while this one is still
    // at work.
    started_ = true;
  }
  auto scanner = transport_->CreateScanner();
  core::Subscription found =
      scanner->Found().Subscribe([this](const NeewerAdvertisement& ad) { OnFound(ad); });
  {
    std::lock_guard lock(mu_);
    // Disposal may have run between the two locked sections and found no scanner to stop, so this
    // call has to undo its own work.
    if (disposing_) {
      found.Reset();
      scanner->Dispose();
      return;
    }
    scanner_ = scanner;
    found_ = std::move(found);
  }
  // Started last, when the subscription is in place and DisposeAsync can find the scanner.
  scanner->Start();
}

void NeewerLightProvider::OnFound(const NeewerAdvertisement& ad) {
  if (!NeewerModel::IsNeewerName(ad.name)) return;
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mu_);
    if (disposing_) return;
    auto it = devices_.find(ad.device_id);
    if (it == devices_.end()) {
      // Adopted below, outside the lock.
    } else {
      entry = it->second;
      if (!entry) return;  // still being built
    }
  }
  if (!entry) {
    Adopt(ad);
    return;
  }
  // The MAC is used by the Infinity protocol alone; other devices need nothing more from later
  // advertisements.
  if (entry->protocol != NeewerProtocol::Infinity) return;
  std::lock_guard lock(entry->mu);
  // The first MAC found is kept. It can be missing at adoption if neither the device id nor the
  // manufacturer data gave one, so later advertisements get another try.
  if (entry->mac) return;
  if (auto mac = NeewerMac::From(ad)) {
    entry->writer->SetMac(*mac);
    entry->mac = mac;
  }
}

void NeewerLightProvider::Adopt(const NeewerAdvertisement& ad) {
  const std::optional<NeewerModel> model = NeewerModel::FromName(ad.name);
  if (!model) {
    bool first = false;
    {
      std::lock_guard lock(mu_);
      // `second` is true only on the first insertion, so a device that keeps advertising is
      // reported once.
      first = reported_.insert(ad.device_id).second;
    }
    if (first) {
      ReportSighting(core::SightingKind::Unsupported, std::nullopt, core::SightingStage::Discovery,
                     AdvertOf(ad), nullptr);
    }
    return;
  }
  std::optional<Mac> mac;
  if (model->Protocol == NeewerProtocol::Infinity) mac = NeewerMac::From(ad);
  const std::optional<NeewerModel> identity = NeewerModel::IdentityFor(ad.name);
  {
    std::lock_guard lock(mu_);
    // Checked again because OnFound released the lock before calling; another advertisement may
    // have got here first. The null entry then reserves the id while the light is built outside
    // the lock.
    if (disposing_ || devices_.contains(ad.device_id)) return;
    devices_.emplace(ad.device_id, nullptr);
  }

  const std::string id = LightIdFor(ad.device_id);
  const auto [min_k, max_k] = model->TemperatureRange;
  // Taken as they are when there is no settings service. The temperature is the middle of the
  // model's range, for example 4400 for 3200 to 5600.
  core::SavedLightState defaults;
  defaults.IsOn = false;
  defaults.Brightness = 10;
  defaults.Colour = util::Color{255, 255, 255, 255};
  defaults.Temperature = std::nearbyint((min_k + max_k) / 2);
  core::SavedLightState saved = defaults;
  std::shared_ptr<NeewerModeStore> mode_store;
  if (settings_) {
    saved = core::LightSettings(settings_, id).Load(defaults);
    mode_store = std::make_shared<NeewerModeStore>(settings_, id);
  }
  // The writer starts in colour mode only if all of these hold; a Split model starts in white
  // whatever was saved.
  const bool colour_mode = model->SupportsColour && model->Protocol != NeewerProtocol::Split &&
                           mode_store && mode_store->LoadIsColour();
  const double tint = model->SupportsTint ? saved.Tint : 0;
  // A saved temperature can lie outside this model's range, so it is brought back into it.
  const double temperature = std::clamp(saved.Temperature, min_k, max_k);
  const auto [hue, saturation] = NeewerFixtureLight::HueSaturationOf(saved.Colour);

  // The writer begins without a link; HoldLinkAsync supplies one after each connect.
  auto writer = std::make_shared<NeewerLightWriter>(
      NeewerLightWriter::Options{
          .link = nullptr,
          .brightness = Nearest(saved.Brightness),
          .kelvin = Nearest(temperature),
          .light_id = id,
          .activity = activity_,
          .protocol = model->Protocol,
          .colour_mode = colour_mode,
          .hue = hue,
          .saturation = saturation,
          .green_magenta = NeewerCommandEncoder::TintToGm(tint),
          .supports_tint = model->SupportsTint,
          .curve = static_cast<std::uint8_t>(model->SupportsDimmingCurve ? 4 : 0),
          .mac = mac,
      },
      executor_, clock_);

  const std::string name =
      ad.name ? *ad.name : core::BrandNames::ModelName(kMaker.brand.name, model->Name);
  // The serial is the last six characters of the id, so an id ending in A1B2C3D4E5F6 gives D4E5F6.
  NeewerLightArgs args{
      .id = id,
      .name = name,
      .writer = writer,
      .is_on = saved.IsOn,
      .availability = core::LightAvailability::Unavailable,
      .serial =
          id.size() >= 6 ? std::optional<std::string>(id.substr(id.size() - 6)) : std::nullopt,
      .settings = settings_,
      .brightness = saved.Brightness,
      .gate = std::make_shared<core::ReadbackGate>(clock_),
      .min_kelvin = min_k,
      .max_kelvin = max_k,
      .temperature = temperature,
      .tint = tint,
      .mode_store = mode_store,
      .colour = saved.Colour,
  };
  const std::shared_ptr<NeewerFixtureLight> light =
      kLightOfShape[static_cast<int>(ShapeOf(*model))](std::move(args));
  light->SetIdentity(identity ? identity->Name : std::nullopt,
                     identity ? identity->Icon : core::LightIcon::Default);

  auto entry = std::make_shared<Entry>();
  entry->light = light;
  entry->writer = writer;
  entry->payload = AdvertOf(ad);
  entry->protocol = model->Protocol;
  entry->mac = mac;
  // The callbacks capture the light and the writer but not the entry; the entry owns this gate, so
  // capturing it would make a cycle that keeps it alive.
  entry->gate = std::make_unique<core::LinkIdleGate>(
      activity_, options_.idle_policy, [id] { return std::vector<std::string>{id}; },
      [light] { return light->IsOn(); }, [writer] { return writer->HasUnflushedIntent(); });

  {
    std::lock_guard lock(mu_);
    // Disposal that began during the build collects only finished entries, so the writer made here
    // has to be disposed here.
    if (disposing_) {
      devices_.erase(ad.device_id);
      // Handed to disposal without waiting for it.
      core::SpawnDetached(
          executor_,
          [](std::shared_ptr<NeewerLightWriter> w) -> core::Task<void> {
            co_await w->DisposeAsync();
          }(writer),
          "neewer writer of a light adopted during disposal");
      return;
    }
    // Has to come before the link loop starts, since the loop ends at once when IsCurrent does not
    // find this entry.
    devices_[ad.device_id] = entry;
  }
  // Dispatched ahead of the loop, so the light is added before any availability change the loop
  // dispatches.
  dispatch_([this, light] { lights_.Add(light); });
  scope_.Start(LinkLoopAsync(ad.device_id, entry), "neewer link " + id);
  // A model without an identity still works as a generic light, but is reported as limited.
  if (!identity) {
    ReportSighting(core::SightingKind::Limited, std::nullopt, core::SightingStage::Configure,
                   entry->payload, nullptr);
  }
  core::Trace::WriteLine("[neewer " + id + "] adopted '" + name + "' as " +
                         model->Name.value_or("Generic") + " (lightType " +
                         std::to_string(model->LightType) + ", " +
                         std::string(ProtocolName(model->Protocol)) +
                         ", colour=" + (model->SupportsColour ? "True" : "False") +
                         ", tint=" + (model->SupportsTint ? "True" : "False") + ")");
}

bool NeewerLightProvider::IsCurrent(const std::string& device_id,
                                    const std::shared_ptr<Entry>& entry) const {
  std::lock_guard lock(mu_);
  if (disposing_) return false;
  auto it = devices_.find(device_id);
  // Comparing the pointer as well as the id turns away callbacks that hold an entry no longer in
  // the map.
  return it != devices_.end() && it->second == entry;
}

core::Task<void> NeewerLightProvider::LinkLoopAsync(std::string device_id,
                                                    std::shared_ptr<Entry> entry) {
  const core::CancellationToken stop = scope_.Token();
  core::Duration delay = options_.reconnect_delay;
  try {
    while (IsCurrent(device_id, entry)) {
      co_await entry->gate->WaitForDemandAsync(stop);
      std::shared_ptr<net::INeewerBleLink> link;
      // Stays null if the connect returns no link without throwing; that case counts as a failed
      // connect too.
      std::exception_ptr failure;
      try {
        // The bridge's connect takes no cancellation and may wait for its own time-out; run it
        // apart so that disposal does not wait for it, and let go of a link that arrives too late.
        link = co_await net::ConnectApartAsync<net::INeewerBleLink>(
            [transport = transport_, device_id] { return transport->ConnectAsync(device_id); },
            executor_, stop, "neewer connect");
      } catch (const core::OperationCanceled&) {
        // Passed on to the outer handler, so that disposal is not reported as a failed connect.
        throw;
      } catch (...) {
        failure = std::current_exception();
      }
      if (link) {
        const bool writes_failed = co_await HoldLinkAsync(device_id, entry, link);
        // A link that was dropped or released without a write error resets the delay and goes
        // straight back to waiting for demand. One that ended in failing writes falls through to
        // the delay like a failed connect, and the backoff keeps growing.
        if (!writes_failed) {
          delay = options_.reconnect_delay;
          continue;
        }
      } else {
        ReportSighting(core::SightingKind::Failed, entry->light->Model(),
                       core::SightingStage::Connect, entry->payload, failure);
        dispatch_([light = entry->light] {
          light->SetAvailability(core::LightAvailability::Unavailable);
        });
      }
      co_await core::Delay(clock_, delay, stop);
      // Doubles up to the limit: a start of 1 s with a limit of 5 s waits 1, 2, 4, 5, 5.
      delay = std::min(delay * 2, options_.longest_backoff);
    }
  } catch (const core::OperationCanceled&) {
  }
}

core::Task<bool> NeewerLightProvider::HoldLinkAsync(std::string device_id,
                                                    std::shared_ptr<Entry> entry,
                                                    std::shared_ptr<net::INeewerBleLink> link) {
  auto drop = std::make_shared<core::CancellationSource>();
  auto writes_failed = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard lock(entry->mu);
    // Stored before the subscriptions are made, because OnLinkDropped ignores a source that is not
    // the entry's current one.
    entry->drop = drop;
  }
  core::Subscription disconnected = link->Disconnected().Subscribe(
      [this, device_id, entry, drop] { OnLinkDropped(device_id, entry, drop); });
  core::Subscription notified = link->Notified().Subscribe(
      [this, entry](const std::vector<std::uint8_t>& bytes) { OnPowerReport(entry, bytes); });
  // Weak, so that the callback kept by the writer does not keep the link alive. The comparison
  // below skips failures that belong to another link.
  std::weak_ptr<net::INeewerBleLink> held = link;
  core::Subscription failing = entry->writer->LinkFailing().Subscribe(
      [this, device_id, entry, drop, held, writes_failed](
          const NeewerLightWriter::Link& failing_link, const std::exception_ptr& failure) {
        if (failing_link != held.lock()) return;
        ReportSighting(core::SightingKind::Failed, entry->light->Model(),
                       core::SightingStage::Write, entry->payload, failure);
        // Set before the drop is cancelled, since that wakes the wait below and the flag is read
        // after it.
        writes_failed->store(true);
        OnLinkDropped(device_id, entry, drop);
      });

  {
    // Set before the poll starts, which sends queries only while the entry has a link.
    std::lock_guard lock(entry->mu);
    entry->link = link;
  }
  // No power report taken before this link counts.
  entry->light->Gate().Reset();
  entry->writer->SetLink(link);
  dispatch_([light = entry->light] { light->SetAvailability(core::LightAvailability::Ready); });

  // Linked to the scope, so disposal ends the poll as well as the cancel below.
  auto poll = std::make_shared<core::CancellationSource>(
      core::CancellationSource::Linked({scope_.Token()}));
  core::Completion<> poll_done;
  const bool polling = scope_.Start(
      [](NeewerLightProvider* self, std::string id, std::shared_ptr<Entry> e,
         core::CancellationToken token, core::Completion<> done) -> core::Task<void> {
        try {
          co_await self->PowerPollLoopAsync(std::move(id), std::move(e), token);
        } catch (...) {
        }
        // Reached even if the poll throws; otherwise the wait for poll_done would not end.
        done.TrySetResult();
      }(this, device_id, entry, poll->Token(), poll_done),
      "neewer power poll");
  if (!polling) poll_done.TrySetResult();  // disposal began: there is no poll to wait for

  // The exception is kept rather than handled in place, because the clean-up has to run first and
  // co_await is not allowed inside a catch handler.
  std::exception_ptr wait_failure;
  try {
    co_await entry->gate->WaitUntilReleaseDueAsync(drop->Token(), scope_.Token());
  } catch (...) {
    wait_failure = std::current_exception();
  }

  // Unsubscribed first, so that the teardown below does not come back through these callbacks as a
  // drop or a write failure.
  disconnected.Reset();
  notified.Reset();
  failing.Reset();
  poll->Cancel();
  // The poll's own task only ends once it saw the cancellation; this wait has none of its own.
  co_await poll_done.Wait();
  {
    std::lock_guard lock(entry->mu);
    entry->drop.reset();
    entry->link.reset();
  }
  // The writer lets go of the link before it is disposed.
  entry->writer->SetLink(nullptr);
  {
    std::lock_guard lock(entry->mu);
    // Cleared once the poll has ended and cannot set it again, so the next link does not inherit
    // the token of an unanswered query.
    entry->query_token.reset();
  }
  link->Dispose();
  // Hands a cancellation up to LinkLoopAsync, which ends on it.
  if (wait_failure) std::rethrow_exception(wait_failure);
  co_return writes_failed->load();
}

void NeewerLightProvider::OnLinkDropped(const std::string& device_id,
                                        const std::shared_ptr<Entry>& entry,
                                        const std::shared_ptr<core::CancellationSource>& drop) {
  if (!IsCurrent(device_id, entry)) return;
  {
    std::lock_guard lock(entry->mu);
    // A late signal from an earlier connection must not take down the one that replaced it.
    if (entry->drop != drop) return;
  }
  // Dispatched before the cancel, which frees the loop to reconnect and dispatch Ready; the other
  // order could leave a connected light marked unavailable.
  dispatch_(
      [light = entry->light] { light->SetAvailability(core::LightAvailability::Unavailable); });
  drop->Cancel();
}

core::Task<void> NeewerLightProvider::PowerPollLoopAsync(std::string device_id,
                                                         std::shared_ptr<Entry> entry,
                                                         core::CancellationToken token) {
  try {
    while (!token.IsCancellationRequested()) {
      if (!IsCurrent(device_id, entry)) co_return;
      bool held = false;
      {
        std::lock_guard lock(entry->mu);
        held = entry->link != nullptr;
      }
      // No query goes out while a power write is outstanding, since the answer could describe the
      // state before that write.
      if (held && !entry->writer->HasOutstanding(core::LightStateField::Power)) {
        {
          std::lock_guard lock(entry->mu);
          // An existing token is kept, so it is never newer than the query being answered.
          // Replacing it on each poll would let a late answer to an old query pass as recent.
          if (!entry->query_token) entry->query_token = entry->light->Gate().Capture();
        }
        entry->writer->RequestPowerQuery();
      }
      co_await core::Delay(clock_, options_.poll_interval, token);
    }
  } catch (const core::OperationCanceled&) {
  }
}

void NeewerLightProvider::OnPowerReport(const std::shared_ptr<Entry>& entry,
                                        const std::vector<std::uint8_t>& bytes) {
  std::optional<Mac> mac;
  {
    std::lock_guard lock(entry->mu);
    // Copied under the lock, because OnFound can fill in the MAC from another thread.
    mac = entry->mac;
  }
  // With no MAC the empty span leaves plain replies as the only ones accepted.
  const std::optional<bool> on = NeewerStatusDecoder::TryDecodePower(
      bytes, mac ? std::span<const std::uint8_t>(*mac) : std::span<const std::uint8_t>());
  if (!on) return;
  core::ReadbackToken token;
  {
    std::lock_guard lock(entry->mu);
    // A report that no query asked for is judged from the moment it arrives.
    token = entry->query_token ? *entry->query_token : entry->light->Gate().Capture();
    entry->query_token.reset();
  }
  // A power write after the query went out, or within the settle time, wins over the report.
  if (!entry->light->Gate().ShouldAccept(core::LightStateField::Power, token)) return;
  // ApplyDevicePower asks the gate again when the dispatched call runs; this token lets it refuse
  // the report if the user switched the light in between.
  const core::ReadbackToken fresh = entry->light->Gate().Capture();
  dispatch_([light = entry->light, state = *on, fresh] { light->ApplyDevicePower(state, fresh); });
}

core::Task<void> NeewerLightProvider::DisposeAsync() {
  std::shared_ptr<net::INeewerScanner> scanner;
  core::Subscription found;
  {
    std::lock_guard lock(mu_);
    // From here on Start and OnFound turn back, Adopt publishes nothing more, and IsCurrent is
    // false for every entry.
    disposing_ = true;
    scanner = std::exchange(scanner_, nullptr);
    found = std::move(found_);
  }
  // Done outside the lock, since OnFound takes the same mutex.
  found.Reset();
  if (scanner) {
    // A scanner that fails to stop is logged and must not keep the loops and writers from being
    // disposed.
    try {
      scanner->Dispose();
    } catch (const std::exception& e) {
      core::Trace::WriteLine(std::string("[neewer] stopping the scan failed: ") + e.what());
    }
  }
  // Every link loop, hold and poll ends here.
  co_await scope_.DisposeAsync();
  std::vector<std::shared_ptr<Entry>> entries;
  {
    std::lock_guard lock(mu_);
    for (auto& [id, entry] : devices_) {
      // Null entries are still being built; Adopt sees disposing_ and disposes of their writers
      // itself.
      if (entry) entries.push_back(entry);
    }
    devices_.clear();
  }
  // Works on the copied list, so mu_ is not held across a co_await.
  for (const auto& entry : entries) {
    co_await entry->writer->DisposeAsync();
    std::shared_ptr<net::INeewerBleLink> link;
    {
      std::lock_guard lock(entry->mu);
      // HoldLinkAsync normally clears the link on its way out; the exchange takes over one that is
      // still there, so it is disposed once.
      link = std::exchange(entry->link, nullptr);
    }
    if (link) link->Dispose();
  }
}

}  // namespace lumora::neewer
