/*
 * Keeps the light manager in step with the Elgato lights attached over USB. A sweep lists the
 * devices, derives an id from each serial, drops the entries that are gone or have moved, and then
 * connects the new ones; a refresh reads an entry's power limit and state back into its light.
 * devices_ holds the entries, and each entry keeps the light, writer, link and client that must be
 * closed together. Failed reads are traced and reported as sightings, whereas cancellation is not
 * reported as a failure of the light.
 */
#include "engine/lights/elgato/usb/elgato_usb_light_provider.h"

#include <limits>
#include <map>

#include "engine/base/text/ascii_blank.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/lights/elgato/elgato_model.h"
#include "engine/lights/elgato/key_light_temperature.h"
#include "engine/lights/elgato/usb/elgato_usb_maker.h"
#include "engine/lights/kit/caught.h"
#include "engine/net/hid/blocking_call.h"

namespace lumora::elgato {
namespace {

constexpr char kTag[] = "[elgato-usb] ";

// An absent reading stays absent, so the caller chooses what it means: AddAsync puts in a default,
// RefreshOneAsync passes the gap on.
std::optional<double> KelvinOf(const std::optional<int>& mired) {
  if (!mired) return std::nullopt;
  return static_cast<double>(KeyLightTemperature::ToKelvin(*mired));
}

// None covers both a missing record and a record without power data.
std::optional<int> MaximumOf(const std::optional<AccessoryInfo>& info) {
  if (!info || !info->Power) return std::nullopt;
  return info->Power->MaximumBrightness;
}

}  // namespace

// The executor is copied into executor_ because the last initialiser moves the parameter into
// devices_. Members initialise in declaration order, so devices_ must stay declared after
// executor_.
ElgatoUsbLightProvider::ElgatoUsbLightProvider(core::LightManager& manager,
                                               std::shared_ptr<IElgatoUsbDiscovery> discovery,
                                               ElgatoUsbLinkFactory link_factory,
                                               core::Executor executor, core::Executor blocking,
                                               core::IClock& clock, Options options)
    : manager_(manager),
      discovery_(std::move(discovery)),
      link_factory_(std::move(link_factory)),
      executor_(executor),
      blocking_(std::move(blocking)),
      clock_(clock),
      options_(std::move(options)),
      devices_(*this, std::move(executor)) {
  if (!discovery_) throw core::ArgumentNullError("discovery");
  if (!link_factory_) throw core::ArgumentNullError("linkFactory");
  // Sightings are required here, though optional for the discovery, which is why Report uses the
  // pointer without a test.
  if (!options_.sightings) throw core::ArgumentNullError("sightings");
}

ElgatoUsbLightProvider::~ElgatoUsbLightProvider() = default;

// Serial "BW01" gives "elgato-BW01", with its case kept; "BW-01", an empty serial and a missing
// one give none. The explicit ASCII ranges keep the result independent of the locale.
std::optional<std::string> ElgatoUsbLightProvider::IdFor(const ElgatoUsbDevice& device) {
  if (!device.Serial || device.Serial->empty()) return std::nullopt;
  for (char c : *device.Serial) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!alnum) return std::nullopt;
  }
  return "elgato-" + *device.Serial;
}

// The first name that is there wins: the display name, the known model's name, the raw product
// name, then a fixed text. A blank display or product name counts as absent, so the result is
// never empty.
std::string ElgatoUsbLightProvider::NameFor(const std::optional<AccessoryInfo>& info,
                                            const std::optional<ElgatoModel>& model) {
  if (info) {
    if (auto display = text::TrimmedAscii(info->DisplayName)) return *display;
  }
  if (model) return core::BrandNames::ModelName(kUsbMaker.brand.name, model->Name);
  if (info) {
    if (auto product = text::TrimmedAscii(info->ProductName)) return *product;
  }
  return "Elgato USB light";
}

void ElgatoUsbLightProvider::Start() {
  devices_.Start(clock_, options_.sweep_interval, options_.refresh_interval,
                 std::numeric_limits<std::size_t>::max(), "elgato usb");
}

std::vector<std::string> ElgatoUsbLightProvider::Ids() const { return devices_.Ids(); }

void ElgatoUsbLightProvider::Report(core::SightingKind kind, std::optional<std::string> model,
                                    core::SightingStage stage,
                                    std::shared_ptr<const core::SightingPayload> payload,
                                    std::exception_ptr failure) const {
  options_.sightings->Report(core::LightBrand::Elgato, kind, std::move(model), stage,
                             std::move(payload), std::move(failure));
}

// The failure is not tied to one device here, so neither a model nor a payload goes with it.
void ElgatoUsbLightProvider::SweepFailed(std::exception_ptr failure) const {
  core::Trace::WriteLine(std::string(kTag) + "sweep failed: " + core::ExceptionText(failure));
  Report(core::SightingKind::Failed, std::nullopt, core::SightingStage::Discovery, nullptr,
         failure);
}

core::Task<void> ElgatoUsbLightProvider::SweepAsync(core::CancellationToken stop) {
  // Listing blocks, so it runs on the blocking executor. The lambda holds its own reference to the
  // discovery, which keeps that object alive for as long as the call runs.
  const std::vector<ElgatoUsbDevice> devices = co_await hid::RunBlocking(
      blocking_, [discovery = discovery_] { return discovery->Discover(); });

  // The map is sorted by id, so the separate vector keeps the listing order in which new lights
  // are added.
  std::map<std::string, ElgatoUsbDevice> seen;
  std::vector<std::string> order;
  for (const ElgatoUsbDevice& device : devices) {
    const std::optional<std::string> id = IdFor(device);
    if (!id) {
      // Despite its name the set holds device paths. The line is logged once per path, while the
      // sighting below is repeated on every sweep.
      if (logged_serials_.insert(device.DevicePath).second) {
        core::Trace::WriteLine(std::string(kTag) + device.DevicePath + ": ignored, serial \"" +
                               device.Serial.value_or("") +
                               "\" is missing or not letters and digits");
      }
      Report(core::SightingKind::Unsupported, std::nullopt, core::SightingStage::Discovery,
             ElgatoSightings::Usb(std::nullopt, std::nullopt), nullptr);
      continue;
    }
    // If /dev/hidraw1 and /dev/hidraw3 both report serial "BW01", the one listed first keeps the
    // id and the other is passed over.
    if (seen.emplace(*id, device).second) order.push_back(*id);  // the first one wins
  }

  // A light that comes back at another path counts as gone, because its link was made for the old
  // one. Removal must come before the additions: with the stale entry out of devices_, the loop
  // below finds the id free and connects the light at its new path.
  const auto removed = devices_.TakeGone([&](const std::string& id, const Entry& entry) {
    const auto found = seen.find(id);
    return found == seen.end() || found->second.DevicePath != entry.DevicePath;
  });
  for (const auto& entry : removed) {
    const std::string id = entry->Light->Id();
    // The light leaves the manager before its writer and link are closed.
    manager_.Remove(id);
    co_await DisposeEntryAsync(entry);
  }

  for (const std::string& id : order) {
    // A device whose identity read failed was never stored, so it is tried again here on the next
    // sweep.
    if (!devices_.Find(id)) co_await AddAsync(id, seen.at(id), stop);
  }
}

// Connects one device: the identity is read first, then the state, and the writer and light are
// built last. Until the entry exists this method owns the link, so each exit after a failed or
// cancelled read must dispose it.
core::Task<void> ElgatoUsbLightProvider::AddAsync(std::string id, ElgatoUsbDevice device,
                                                  core::CancellationToken stop) {
  const std::shared_ptr<IElgatoUsbLink> link = link_factory_(device);
  if (!link) throw std::runtime_error("no link for " + device.DevicePath);
  auto client = std::make_shared<ElgatoUsbClient>(link);

  const auto [info, failure] =
      co_await lights::kit::CatchAsync(client->GetAccessoryInfoAsync(stop));
  // Without an identity nothing is added. Cancellation is rethrown to end the sweep; other
  // failures return normally, so the remaining devices still get their turn.
  if (failure) {
    link->Dispose();
    if (stop.IsCancellationRequested()) std::rethrow_exception(failure);
    core::Trace::WriteLine(
        std::string(kTag) + id +
        ": identity read failed, retrying next sweep: " + core::ExceptionMessage(failure));
    Report(core::SightingKind::Failed, std::nullopt, core::SightingStage::Connect,
           ElgatoSightings::Usb(std::nullopt, std::nullopt), failure);
    co_return;
  }

  const std::optional<ElgatoModel> model =
      ElgatoModel::ForProductName(info ? info->ProductName : std::nullopt);
  const std::optional<std::string> model_name =
      model ? std::optional<std::string>(model->Name) : std::nullopt;
  const std::shared_ptr<const ElgatoUsbPayload> payload = ElgatoSightings::Usb(std::nullopt, info);

  // A state that could not be read leaves every value absent.
  const auto [state, state_failure] = co_await lights::kit::CatchAsync(client->GetStateAsync(stop));
  // This failure is not fatal, unlike that of the identity read. The light is still added, shown
  // as off with the default brightness and temperature, and a later refresh can fill in the real
  // values.
  if (state_failure) {
    if (stop.IsCancellationRequested()) {
      link->Dispose();
      std::rethrow_exception(state_failure);
    }
    core::Trace::WriteLine(std::string(kTag) + id +
                           ": initial state read failed: " + core::ExceptionMessage(state_failure));
    Report(core::SightingKind::Failed, model_name, core::SightingStage::Connect, payload,
           state_failure);
  }

  // The callback captures copies of what it reports and not the provider, so a late write error
  // does not depend on the provider being alive.
  auto writer = ElgatoLightWriter::Create(
      client, executor_,
      [sightings = options_.sightings, model_name, payload](std::exception_ptr error) {
        sightings->Report(core::LightBrand::Elgato, core::SightingKind::Failed, model_name,
                          core::SightingStage::Write, payload, std::move(error));
      });

  // C++ forbids co_await inside a catch handler, so the exception is carried out of it and the
  // writer is disposed afterwards.
  std::shared_ptr<const Entry> entry;
  std::exception_ptr set_up_failure;
  try {
    // On is a number: 0 and an absent value both mean off.
    const bool on = state.On && *state.On != 0;
    auto light = std::make_shared<ElgatoLight>(
        ElgatoLight::Init{.id = id,
                          .name = NameFor(info, model),
                          .writer = writer,
                          .is_on = on,
                          .serial = device.Serial,
                          .gate = std::make_shared<core::ReadbackGate>(clock_),
                          .signal = std::nullopt,
                          .brightness = state.Brightness ? static_cast<double>(*state.Brightness)
                                                         : kDefaultBrightness,
                          .temperature = KelvinOf(state.Temperature).value_or(kDefaultKelvin)},
        clock_);
    light->SetIdentity(model_name, model ? model->Icon : core::LightIcon::Default);
    light->SetConnectivity(core::Connectivity::Usb);
    light->SetMaximumBrightness(MaximumOf(info));
    entry = std::make_shared<const Entry>(Entry{.Light = light,
                                                .Writer = writer,
                                                .Link = link,
                                                .Client = client,
                                                .DevicePath = device.DevicePath,
                                                .Payload = payload});
  } catch (...) {
    set_up_failure = std::current_exception();
  }
  if (set_up_failure) {
    // The writer sends through the client over this link, so it is closed before the link is.
    co_await writer->DisposeAsync();
    link->Dispose();
    std::rethrow_exception(set_up_failure);
  }

  // Once disposal began, nothing more is kept: the disposal has taken the entries already.
  if (devices_.Scope().IsDisposing() || !devices_.TryAdd(id, entry)) {
    // The light has not reached the manager yet, so closing the entry undoes everything.
    co_await DisposeEntryAsync(entry);
    co_return;
  }
  // The entry is stored first, so a light in the manager always had an entry that a sweep or the
  // disposal can find.
  manager_.Add(entry->Light);
  // An unrecognised product name does not keep the light out; it is reported as limited at the
  // moment it is added.
  if (!model) {
    Report(core::SightingKind::Limited, std::nullopt, core::SightingStage::Configure, payload,
           nullptr);
  }
}

// The two reads fail independently: without the accessory info the state is still read and
// applied. A cancelled refresh returns quietly, where AddAsync rethrows.
core::Task<void> ElgatoUsbLightProvider::RefreshOneAsync(std::shared_ptr<const Entry> entry,
                                                         core::CancellationToken stop) {
  const std::string id = entry->Light->Id();
  const auto report = [&](const std::string& what, std::exception_ptr failure) {
    core::Trace::WriteLine(std::string(kTag) + id + ": " + what +
                           " read failed: " + core::ExceptionMessage(failure));
    Report(core::SightingKind::Failed, entry->Light->Model(), core::SightingStage::Refresh,
           entry->Payload, std::move(failure));
  };
  const auto [info, info_failure] =
      co_await lights::kit::CatchAsync(entry->Client->GetAccessoryInfoAsync(stop));
  const bool info_read = !info_failure;
  if (info_failure) {
    if (stop.IsCancellationRequested()) co_return;
    report("power limit", info_failure);
  }
  std::exception_ptr failure;
  try {
    // The token is captured before the request goes out, so it marks a moment earlier than the
    // reading. Taken afterwards, it could not reveal a change made to the light during the read.
    const core::ReadbackToken token = entry->Light->CaptureReadback();
    const LightState state = co_await entry->Client->GetStateAsync(stop);
    // Absent values stay none and are not replaced by defaults as in AddAsync, so a partial reply
    // is not passed on as off or as a default level.
    const std::optional<bool> on = state.On ? std::optional<bool>(*state.On != 0) : std::nullopt;
    const std::optional<double> brightness =
        state.Brightness ? std::optional<double>(*state.Brightness) : std::nullopt;
    const std::optional<double> kelvin = KelvinOf(state.Temperature);
    // After a failed read info holds no limit, and setting it would wipe out the one known from
    // before. A successful read without power data does clear it.
    if (info_read) entry->Light->SetMaximumBrightness(MaximumOf(info));
    entry->Light->ApplyDeviceState(token, on, brightness, kelvin);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (stop.IsCancellationRequested()) co_return;
    report("state", failure);
  }
}

// An exception from the writer is logged and not passed on, so that the link is still disposed.
// The order matters, as the writer uses the link until it has finished.
core::Task<void> ElgatoUsbLightProvider::DisposeEntryAsync(std::shared_ptr<const Entry> entry) {
  try {
    co_await entry->Writer->DisposeAsync();
  } catch (const std::exception& e) {
    core::Trace::WriteLine(std::string(kTag) + entry->Light->Id() +
                           ": writer disposal failed: " + e.what());
  }
  entry->Link->Dispose();
}

core::Task<void> ElgatoUsbLightProvider::DisposeAsync() { return devices_.DisposeAsync(); }

}  // namespace lumora::elgato
