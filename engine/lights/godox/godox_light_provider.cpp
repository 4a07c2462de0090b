/*
 * Turns stored light records into live lights and keeps records, mesh connections, per-light views
 * and the light manager in step. Building, replacing, removing and retyping run one at a time
 * behind an async gate, while a small mutex guards the maps for short lookups and is released
 * before anything is awaited. Lights with the same mesh key share one connection, counted by users
 * and disposed when the last one leaves. An advertisement heard on a mesh may start a background
 * fill-in, which goes through the same gate and can rebuild the light under another model.
 */
#include "engine/lights/godox/godox_light_provider.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/base/runtime/delay.h"
#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/core/model/brand_names.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/godox/godox_errors.h"
#include "engine/lights/godox/godox_maker.h"
#include "engine/lights/godox/godox_pairing_service.h"
#include "engine/lights/godox/godox_sighting_payload.h"

namespace lumora::godox {
namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Sequence numbers are kept per source address, written as four hex digits: 0x12 gives "src-0012".
std::string SequenceKeyFor(std::uint16_t source_address) {
  return fmt::format("src-{:04X}", source_address);
}

std::string SerialFor(const GodoxLightRecord& record) {
  std::string serial;
  for (char c : record.MacAddress()) {
    if (c == ':') continue;
    serial.push_back(text::AsciiUpper(c));
  }
  // The last six digits of the address serve as the serial: A4:C1:38:5A:3C:11 gives "5A3C11". A
  // shorter address is used whole.
  return serial.size() > 6 ? serial.substr(serial.size() - 6) : serial;
}

double DefaultKelvinFor(const GodoxLightRecord& record) {
  const GodoxModelPtr model = record.Capabilities();
  // 5600 K held to the model's range: a model ending at 4800 starts at 4800, one from 2800 to 6500
  // at 5600.
  return std::max(model->MinKelvin(), std::min(5600.0, model->MaxKelvin()));
}

template <class L>
std::shared_ptr<GodoxFixtureLight> MakeLight(GodoxLightArgs args) {
  return std::make_shared<L>(std::move(args));
}

// By GodoxLightProvider::ShapeOf.
constexpr std::shared_ptr<GodoxFixtureLight> (*kLightOfShape[])(GodoxLightArgs) = {
    &MakeLight<GodoxDaylightLight>,       &MakeLight<GodoxLight>,
    &MakeLight<GodoxTintableLight>,       &MakeLight<GodoxColourLight>,
    &MakeLight<GodoxTintableColourLight>, &MakeLight<GodoxMixerLight>,
    &MakeLight<GodoxTintableMixerLight>};

}  // namespace

// Without a dispatcher, changes to the light manager run inline on the calling thread.
GodoxLightProvider::GodoxLightProvider(
    core::LightManager& lights, std::shared_ptr<IGodoxLightStore> store,
    std::shared_ptr<GodoxMeshStore> mesh_store, std::shared_ptr<mesh::ISequenceStore> sequences,
    std::shared_ptr<net::IMeshTransport> transport,
    std::shared_ptr<core::ISettingsService> settings, Dispatcher dispatcher,
    std::shared_ptr<core::ILightSightings> sightings, core::IClock& clock, core::Executor executor)
    : lights_(lights),
      store_(std::move(store)),
      mesh_store_(std::move(mesh_store)),
      sequences_(std::move(sequences)),
      transport_(std::move(transport)),
      settings_(std::move(settings)),
      dispatcher_(dispatcher ? std::move(dispatcher)
                             : Dispatcher([](const std::function<void()>& f) { f(); })),
      sightings_(std::move(sightings)),
      clock_(clock),
      executor_(executor),
      scope_(executor) {
  // The dispatcher and the sightings may be absent; these five may not.
  if (!store_) throw core::ArgumentNullError("store");
  if (!mesh_store_) throw core::ArgumentNullError("meshStore");
  if (!sequences_) throw core::ArgumentNullError("sequenceStore");
  if (!transport_) throw core::ArgumentNullError("transport");
  if (!settings_) throw core::ArgumentNullError("settings");
}

GodoxLightProvider::~GodoxLightProvider() = default;

// Gives the index into kLightOfShape, so the two must change together. Colour models take 3 to 6:
// neither tint nor RGBW gives 6 - 1 - 2 = 3, tint alone 4, RGBW alone 5, both 6.
int GodoxLightProvider::ShapeOf(const GodoxModel& model) {
  if (model.IsDaylight()) return 0;
  if (!model.SupportsColour()) return model.SupportsTint() ? 2 : 1;
  return 6 - (model.SupportsTint() ? 0 : 1) - (model.SupportsRgbw() ? 0 : 2);
}

std::size_t GodoxLightProvider::MeshCount() const {
  std::lock_guard lock(mu_);
  return meshes_.size();
}

std::shared_ptr<GodoxMeshConnection> GodoxLightProvider::MeshOf(const std::string& id) const {
  std::lock_guard lock(mu_);
  const auto place = places_.find(id);
  if (place == places_.end()) return nullptr;
  const auto mesh = meshes_.find(place->second.mesh_key);
  return mesh == meshes_.end() ? nullptr : mesh->second.link;
}

std::optional<GodoxLightRecord> GodoxLightProvider::StoredRecord(const std::string& id) const {
  for (GodoxLightRecord& r : store_->LoadLights()) {
    if (r.Id() == id) return std::move(r);
  }
  return std::nullopt;
}

// Runs the work with the gate held until it has finished, and returns false without running it
// once the provider is disposed. Code already inside calls the core methods directly instead of
// coming back through here, as it would otherwise wait for its own lease.
template <class Work>
core::Task<bool> GodoxLightProvider::RunGuardedAsync(Work work) {
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
  {
    // Checked after the gate is won, because disposal may have happened during the wait.
    std::lock_guard lock(mu_);
    if (disposed_) co_return false;
  }
  co_return co_await work();
}

core::Task<void> GodoxLightProvider::StartAsync() {
  // Behind the gate: a pairing or a fill-in may run beside it, and two builds of one id would
  // leave a view nobody disposes.
  co_await RunGuardedAsync([this]() -> core::Task<bool> {
    for (const GodoxLightRecord& record : store_->LoadLights()) AddConnection(record);
    co_return true;
  });
}

std::uint16_t GodoxLightProvider::AllocateUnicast() {
  // Held across reading and storing the next address, so two callers cannot be given the same one.
  std::lock_guard lock(mu_);
  std::uint32_t next = kFirstUnicast;
  for (const GodoxLightRecord& r : store_->LoadLights()) {
    // Each light takes a block of four addresses. With the highest stored light at 0x0010 and
    // nothing higher remembered, the result is 0x0014 and 0x0018 is stored as next. The 32-bit sum
    // keeps an address near 0xFFFF from wrapping to a low one.
    next = std::max<std::uint32_t>(next, r.Unicast + 4u);
  }
  // The remembered value can be ahead of the records, for instance after the newest light was
  // removed; its addresses are then not handed out again.
  const std::uint32_t a = std::max<std::uint32_t>(next, mesh_store_->NextUnicast());
  if (a + 3 > kLastUnicast) throw GodoxInvalidOperation(kMeshFullText);
  settings_->Set(GodoxMeshStore::kNextUnicast, static_cast<std::int32_t>((a + 4) & 0xFFFF));
  return static_cast<std::uint16_t>(a);
}

core::Task<void> GodoxLightProvider::AddPairedLightAsync(GodoxLightRecord record) {
  co_await RunGuardedAsync([this, record = std::move(record)]() -> core::Task<bool> {
    co_await AddOrReplaceAsync(record);
    co_return true;
  });
}

core::Task<bool> GodoxLightProvider::ChangeModelAsync(std::string light_id, GodoxModelPtr product,
                                                      std::optional<std::uint16_t> radio_id) {
  // Bad arguments are refused before queueing at the gate.
  if (text::IsAsciiBlank(light_id))
    throw core::ArgumentError("id", "A light id must not be blank.");
  if (!product) throw core::ArgumentNullError("product");
  co_return co_await RunGuardedAsync(
      [this, light_id = std::move(light_id), product = std::move(product), radio_id]() {
        return ChangeModelCoreAsync(light_id, product, radio_id);
      });
}

core::Task<bool> GodoxLightProvider::TryRemoveLightAsync(std::string light_id) {
  co_return co_await RunGuardedAsync(
      [this, light_id = std::move(light_id)]() { return RemoveCoreAsync(light_id); });
}

// Must run with the gate held. Saves the record, takes down what existed under its id and builds
// it anew. If the mesh key, unicast address and device key are unchanged, the live mesh connection
// is carried over rather than closed and reopened.
core::Task<void> GodoxLightProvider::AddOrReplaceAsync(GodoxLightRecord record) {
  std::optional<std::string> keep;
  if (auto old = StoredRecord(record.Id())) {
    if (lights::kit::MeshKeyOf(*old) == lights::kit::MeshKeyOf(record) &&
        old->Unicast == record.Unicast && old->DeviceKey == record.DeviceKey) {
      keep = lights::kit::MeshKeyOf(record);
    }
  }
  store_->Save(record);
  std::shared_ptr<GodoxSharedMeshLightConnection> view;
  std::shared_ptr<GodoxMeshConnection> released;
  {
    std::lock_guard lock(mu_);
    // The old view has to leave the map first, because AddConnection returns at once for an id
    // that still has one.
    if (auto it = views_.find(record.Id()); it != views_.end()) {
      view = std::move(it->second.connection);
      views_.erase(it);
    }
    if (auto it = keep ? meshes_.find(*keep) : meshes_.end(); it != meshes_.end()) {
      // An extra user holds the mesh through the rebuild. For a mesh with a single light the count
      // goes 1, 2 with the hold, 1 after the release, 2 when the light attaches again, and 1 when
      // the hold is dropped.
      ++it->second.users;
    } else {
      // There is no live mesh to hold, so there must be no hold to give back below.
      keep.reset();
    }
    released = ReleaseMeshLocked(record.Id());
  }
  std::exception_ptr failure;
  // The failure is only noted here, since a catch block cannot await and the hold must still be
  // returned before it is rethrown.
  try {
    if (view) {
      // The light is taken from the manager ahead of the disposal of the view that feeds it.
      dispatcher_([this, id = record.Id()] { lights_.Remove(id); });
      co_await view->DisposeAsync();
    }
    if (released) co_await released->DisposeAsync();
    AddConnection(record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (keep) {
    std::shared_ptr<GodoxMeshConnection> unused;
    {
      std::lock_guard lock(mu_);
      if (auto it = meshes_.find(*keep); it != meshes_.end() && --it->second.users <= 0) {
        // The rebuild failed and nothing uses the mesh any more.
        unused = it->second.link;
        meshes_.erase(it);
      }
    }
    if (unused) co_await unused->DisposeAsync();
  }
  if (failure) std::rethrow_exception(failure);
}

// The caller holds mu_. Drops the light's place and its node, and returns the mesh only when that
// was its last user; the caller then disposes it after unlocking. Null means there is nothing to
// dispose.
std::shared_ptr<GodoxMeshConnection> GodoxLightProvider::ReleaseMeshLocked(const std::string& id) {
  const auto place = places_.find(id);
  if (place == places_.end()) return nullptr;
  // Copied, because erasing the entry invalidates the iterator.
  const Place where = place->second;
  places_.erase(place);
  const auto it = meshes_.find(where.mesh_key);
  if (it == meshes_.end()) return nullptr;
  const std::shared_ptr<GodoxMeshConnection> mesh = it->second.link;
  mesh->RemoveNode(where.unicast);
  if (--it->second.users > 0) return nullptr;
  meshes_.erase(it);
  return mesh;
}

std::shared_ptr<GodoxMeshConnection> GodoxLightProvider::AttachToMesh(
    const GodoxLightRecord& record) {
  // One lock covers lookup, creation and counting, so a mesh key never gets two connections.
  std::lock_guard lock(mu_);
  const std::string key = lights::kit::MeshKeyOf(record);
  auto it = meshes_.find(key);
  if (it == meshes_.end()) {
    auto mesh = std::make_shared<GodoxMeshConnection>(
        record.NetKey, record.AppKey, record.SourceAddress, SequenceKeyFor(record.SourceAddress),
        sequences_, transport_, clock_, executor_,
        GodoxMeshConnection::Options{.sightings = sightings_});
    core::Subscription advertised = mesh->FixtureAdvertised().Subscribe(
        [this, key](std::uint16_t unicast, std::uint16_t radio_id,
                    const std::optional<mesh::Bytes>& data) {
          OnFixtureAdvertised(key, unicast, radio_id, data);
        });
    // Starts at zero users; the increment below counts this light, whether the mesh is new or
    // already there.
    it = meshes_.emplace(key, Mesh{std::move(mesh), 0, std::move(advertised)}).first;
  }
  ++it->second.users;
  places_[record.Id()] = {key, record.Unicast};
  // Forgets any earlier fill-in, so the rebuilt light can react to its next advertisement.
  fill_ins_.erase(record.Id());
  it->second.link->AddNode({record.Unicast, record.DeviceKey, record.DeviceId});
  return it->second.link;
}

// Builds one light in a fixed order: load and check the saved state, attach to the mesh, create
// the view and its writer, create the light, subscribe, register, publish, start. An id that
// already has a view is left alone.
void GodoxLightProvider::AddConnection(const GodoxLightRecord& record) {
  const std::string id = record.Id();
  {
    std::lock_guard lock(mu_);
    if (views_.contains(id)) return;
  }
  core::LightSettings light_settings(settings_, id);
  const double default_kelvin = DefaultKelvinFor(record);
  core::SavedLightState defaults;
  // Used where the settings hold nothing for this light: brightness 10, white, and the model's
  // default temperature.
  defaults.Brightness = 10;
  defaults.Colour = {255, 255, 255, 255};
  defaults.Temperature = default_kelvin;
  const core::SavedLightState saved = light_settings.Load(defaults);

  const GodoxModelPtr model = record.Capabilities();
  // Tested before std::clamp, which is undefined for reversed bounds, and before AttachToMesh, so
  // that this error leaves no mesh user behind.
  if (model->MinKelvin() > model->MaxKelvin()) {
    throw core::ArgumentError("min", "MinKelvin is above MaxKelvin for light '" + id + "'.");
  }
  // A temperature saved under another model may lie outside this one's range: 6500 on a model
  // ending at 5600 becomes 5600.
  const double kelvin = std::clamp(saved.Temperature, model->MinKelvin(), model->MaxKelvin());
  auto mode_store = std::make_shared<GodoxModeStore>(settings_, GodoxModeStore::KeyFor(id));
  GodoxMode mode = model->SupportsColour() ? mode_store->Load(GodoxMode::Cct) : GodoxMode::Cct;
  // A mode stored while the light had RGBW does not apply to a model without it.
  if (mode == GodoxMode::Rgbw && !model->SupportsRgbw()) mode = GodoxMode::Cct;
  const auto [hue, saturation] = GodoxColourLight::ToHueSaturation(saved.Colour);

  const std::shared_ptr<GodoxMeshConnection> mesh = AttachToMesh(record);
  const core::RgbwLevels no_levels{};
  // The writer starts from the same saved state as the light built below. It takes whole kelvins,
  // while the light keeps the fraction: 5600.4 is sent as 5600. Tint and RGBW are zeroed for a
  // model lacking them, though the settings keep their values.
  auto view = std::make_shared<GodoxSharedMeshLightConnection>(
      mesh, record,
      GodoxLightWriter::Options{.temperature = static_cast<std::int32_t>(std::nearbyint(kelvin)),
                                .hue = hue,
                                .saturation = saturation,
                                .mode = mode,
                                .on = saved.IsOn,
                                .brightness = saved.Brightness,
                                .tint = model->SupportsTint() ? saved.Tint : 0,
                                .gm = model->GmPtr(),
                                .rgb = std::make_shared<const GodoxRgb>(model->Rgb())},
      model->SupportsRgbw() ? saved.Rgbw : no_levels, clock_, executor_);

  GodoxLightArgs args{.id = id,
                      .name = record.Name,
                      .writer = view->Writer(),
                      .is_on = saved.IsOn,
                      .availability = mesh->StateFor(record.Unicast),
                      .serial = SerialFor(record),
                      .settings = settings_,
                      .brightness = saved.Brightness,
                      .min_kelvin = model->MinKelvin(),
                      .max_kelvin = model->MaxKelvin(),
                      .temperature = kelvin,
                      .tint = model->SupportsTint() ? saved.Tint : 0,
                      .mode_store = mode_store};
  const std::shared_ptr<GodoxFixtureLight> light = kLightOfShape[ShapeOf(*model)](std::move(args));
  // Null for a light without colour, which then skips the initial colour and levels. Setting them
  // before publication means no events are raised.
  const auto colour = std::dynamic_pointer_cast<GodoxColourLight>(light);
  if (colour) {
    colour->SetInitialColour(saved.Colour);
    colour->SetInitialRgbw((model->SupportsRgbw() ? saved.Rgbw : no_levels).Clamped());
  }
  light->SetIdentity(model->Name(), model->Icon());

  // Held weakly, so the subscription does not keep a removed light alive.
  std::weak_ptr<GodoxFixtureLight> weak = light;
  // The state is read when the dispatcher runs the call, not when the change was raised, so a
  // delayed call shows the current availability.
  core::Subscription availability = view->StateChanged().Subscribe(
      [dispatcher = dispatcher_, weak, mesh, unicast = record.Unicast] {
        dispatcher([weak, mesh, unicast] {
          if (auto l = weak.lock()) l->SetAvailability(mesh->StateFor(unicast));
        });
      });
  {
    std::lock_guard lock(mu_);
    // Registered before the light is published; the subscription is stored with the view and
    // leaves the map with it.
    views_[id] = {view, std::move(availability)};
  }
  dispatcher_([this, light] { lights_.Add(light); });
  // Comes after the subscription, so state changes caused by starting reach the light. It is also
  // called for a light joining a mesh already in use.
  mesh->Start();
  core::Trace::WriteLine(
      fmt::format("[godox] added {} ({}) at 0x{:04X}, colour={}, rgbw={}, gm=\u00B1{}", id,
                  record.Name, record.Unicast, TrueFalse(model->SupportsColour()),
                  TrueFalse(model->SupportsRgbw()), model->Gm().Max));
}

core::Task<bool> GodoxLightProvider::RemoveCoreAsync(std::string light_id) {
  std::shared_ptr<GodoxMeshConnection> mesh;
  std::optional<std::uint16_t> unicast;
  {
    // The mesh is copied out under the lock so that the reset can be awaited without it.
    std::lock_guard lock(mu_);
    if (const auto place = places_.find(light_id); place != places_.end()) {
      if (auto m = meshes_.find(place->second.mesh_key); m != meshes_.end()) {
        mesh = m->second.link;
        unicast = place->second.unicast;
      }
    }
  }
  // The reset has to come before ReleaseMeshLocked, which takes the node off the mesh. Its result
  // is not used: the light is removed here either way.
  if (mesh) co_await mesh->TryResetNodeAsync(*unicast);
  std::shared_ptr<GodoxSharedMeshLightConnection> view;
  std::shared_ptr<GodoxMeshConnection> released;
  const bool stored = StoredRecord(light_id).has_value();
  {
    std::lock_guard lock(mu_);
    if (auto it = views_.find(light_id); it != views_.end()) {
      view = std::move(it->second.connection);
      views_.erase(it);
    }
    // A light may have only a record, for example when building it failed, and can still be
    // removed. False means there was neither record nor view.
    if (!view && !stored) co_return false;
    released = ReleaseMeshLocked(light_id);
  }
  store_->Remove(light_id);
  dispatcher_([this, light_id] { lights_.Remove(light_id); });
  if (view) co_await view->DisposeAsync();
  if (released) co_await released->DisposeAsync();
  co_return true;
}

core::Task<bool> GodoxLightProvider::ChangeModelCoreAsync(std::string light_id, GodoxModelPtr model,
                                                          std::optional<std::uint16_t> radio_id) {
  std::optional<GodoxLightRecord> stored = StoredRecord(light_id);
  if (!stored) co_return false;
  // Starting from a copy keeps the keys and the address, which lets AddOrReplaceAsync hold on to
  // the live mesh.
  GodoxLightRecord record = *stored;
  std::optional<std::string> old_model;
  if (!stored->Model.empty()) old_model = stored->Model;
  // Only a blank name or the default name of the old model is replaced; a name the user chose
  // stays.
  if (text::IsAsciiBlank(stored->Name) ||
      stored->Name == core::BrandNames::ModelName(kMaker.brand.name, old_model)) {
    record.Name = core::BrandNames::ModelName(kMaker.brand.name, model->Name());
  }
  record.MinKelvin = model->MinKelvin();
  record.MaxKelvin = model->MaxKelvin();
  record.SupportsColour = model->SupportsColour();
  record.GmMax = model->Gm().Max;
  record.RgbDisplay = model->Rgb().Display;
  record.Model = model->Name().value_or("");
  // A given radio id wins, then the one worked out from the model and the stored id, then 0. Zero
  // still counts as a stored id, so FillInFixtureCoreAsync does not treat the light as untyped.
  record.RadioId = radio_id ? radio_id
                            : GodoxPairingService::RadioIdFor(*model, stored->RadioId)
                                  .value_or(static_cast<std::uint16_t>(0));
  co_await AddOrReplaceAsync(std::move(record));
  co_return true;
}

void GodoxLightProvider::OnFixtureAdvertised(const std::string& mesh_key, std::uint16_t unicast,
                                             std::uint16_t radio_id,
                                             const std::optional<mesh::Bytes>& data) {
  std::string light_id;
  std::uint64_t ticket = 0;
  {
    std::lock_guard lock(mu_);
    if (disposed_) return;
    for (const auto& [id, place] : places_) {
      // Both must match, as two meshes may use the same unicast address.
      if (place.unicast == unicast && place.mesh_key == mesh_key) {
        light_id = id;
        break;
      }
    }
    // One fill-in per light. The entry stays after a success, so repeated advertisements cost only
    // this lookup until AttachToMesh clears it.
    if (light_id.empty() || fill_ins_.contains(light_id)) return;
    // Marks this attempt, so that a late clean-up can tell its own entry from a newer one.
    ticket = ++next_ticket_;
    fill_ins_[light_id] = ticket;
  }
  const mesh::Bytes bytes = data.value_or(mesh::Bytes{});
  scope_.Start(
      FillInAsync(light_id, radio_id,
                  godox::GodoxAdvertPayload::FromManufacturerData(radio_id, bytes), ticket),
      "godox fill-in " + light_id);
}

core::Task<void> GodoxLightProvider::FillInAsync(
    std::string light_id, std::uint16_t radio_id,
    std::shared_ptr<const core::SightingPayload> payload, std::uint64_t ticket) {
  std::exception_ptr failure;
  try {
    // Capturing by reference works because this coroutine awaits the work, so its parameters
    // outlive it.
    co_await RunGuardedAsync([&]() -> core::Task<bool> {
      co_await FillInFixtureCoreAsync(light_id, radio_id, payload);
      co_return true;
    });
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  core::Trace::WriteLine(
      fmt::format("[godox] could not type {} from its advertised code 0x{:04X}: {}", light_id,
                  radio_id, MessageOf(failure)));
  // The entry stays for another second after a failure, which keeps frequent advertisements from
  // retrying at once.
  co_await core::TryDelay(clock_, std::chrono::seconds(1), scope_.Token());
  std::lock_guard lock(mu_);
  // A rebuild during the delay may have cleared the entry and a newer fill-in set its own; that
  // one has another ticket and is kept.
  if (auto it = fill_ins_.find(light_id); it != fill_ins_.end() && it->second == ticket) {
    fill_ins_.erase(it);
  }
}

core::Task<void> GodoxLightProvider::FillInFixtureCoreAsync(
    std::string light_id, std::uint16_t radio_id,
    std::shared_ptr<const core::SightingPayload> payload) {
  const std::optional<GodoxLightRecord> stored = StoredRecord(light_id);
  const GodoxModelPtr model = GodoxModel::ForRadioId(radio_id);
  // A code without a known model is reported for a stored light even if its radio id is already
  // recorded.
  if (stored && !model && sightings_) {
    sightings_->Report(core::LightBrand::Godox, core::SightingKind::Limited, std::nullopt,
                       core::SightingStage::Configure, payload, nullptr);
  }
  if (!stored) co_return;
  // True when the stored code is the advertised one but now leads to a model of another name.
  const bool differs =
      stored->RadioId == radio_id && model && stored->Model != model->Name().value_or("");
  // A recorded radio id is otherwise final: with 161 stored, an advertised 162 changes nothing,
  // while 161 leading to a differently named model goes on.
  if (stored->RadioId && !differs) co_return;
  core::Trace::WriteLine(fmt::format("[godox] {} advertises 0x{:04X} ({}); was '{}'", light_id,
                                     radio_id, model && model->Name() ? *model->Name() : "unknown",
                                     stored->Model));
  // With no model, or the same one, only the radio id is recorded, which avoids a needless rebuild
  // of the light.
  if (!model || (!differs && model == stored->Capabilities())) {
    GodoxLightRecord record = *stored;
    record.RadioId = radio_id;
    store_->Save(record);
    co_return;
  }
  co_await ChangeModelCoreAsync(light_id, model, radio_id);
}

core::Task<void> GodoxLightProvider::WaitForFillInsAsync() {
  // Passing the gate once means every fill-in queued before has run.
  co_await RunGuardedAsync([]() -> core::Task<bool> { co_return true; });
}

core::Task<void> GodoxLightProvider::DisposeAsync() {
  {
    core::AsyncGate::Lease lease = co_await gate_.AcquireAsync();
    std::vector<std::shared_ptr<GodoxSharedMeshLightConnection>> views;
    std::vector<std::shared_ptr<GodoxMeshConnection>> meshes;
    {
      std::lock_guard lock(mu_);
      // Set with the gate held, so no guarded work is halfway through; work queued behind it sees
      // the flag and returns false.
      disposed_ = true;
      // The connections are moved to local lists so they can be awaited after mu_ is released.
      for (auto& [id, view] : views_) views.push_back(view.connection);
      for (auto& [key, mesh] : meshes_) meshes.push_back(mesh.link);
      views_.clear();
      meshes_.clear();
      places_.clear();
    }
    // Views go before the meshes they were built on.
    for (const auto& view : views) co_await view->DisposeAsync();
    for (const auto& mesh : meshes) co_await mesh->DisposeAsync();
  }
  // Outside the gate: a fill-in waiting for it finds the provider disposed and ends.
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::godox
