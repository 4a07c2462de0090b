/*
 * Turns stored lamp records into connected lights and keeps connections, light list and store in
 * step. A record with source address 1 gets a connection of its own; others share one link per
 * mesh key, which lives as long as its use count. Starting, pairing, importing, removing and
 * disposing each hold guard_ for their whole run, so the unlocked helpers they call see entries_
 * and meshes_ unchanged across suspensions. members_ lists the lights of each shared mesh for the
 * idle gate's callbacks and has its own mutex. After disposal the guarded calls do nothing.
 */
#include "engine/lights/amaran/amaran_light_provider.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/base/text/ascii_blank.h"
#include "engine/base/text/ascii_case.h"
#include "engine/lights/amaran/amaran_model.h"
#include "engine/lights/amaran/amaran_sighting_payload.h"

namespace lumora::amaran {
namespace {

core::SavedLightState StoredDefaults() { return {.Brightness = 10, .Temperature = 5600}; }

}  // namespace

AmaranLightProvider::AmaranLightProvider(core::LightManager& lights,
                                         std::shared_ptr<IAmaranLightStore> store,
                                         std::shared_ptr<mesh::ISequenceStore> sequences,
                                         std::shared_ptr<core::ISettingsService> settings,
                                         std::shared_ptr<net::IMeshTransport> transport,
                                         Dispatcher dispatcher, core::IClock& clock,
                                         core::Executor executor, Options options)
    : lights_(lights),
      store_(std::move(store)),
      sequences_(std::move(sequences)),
      settings_(std::move(settings)),
      transport_(std::move(transport)),
      dispatcher_(dispatcher ? std::move(dispatcher)
                             : Dispatcher([](std::function<void()> f) { f(); })),
      clock_(clock),
      executor_(executor),
      options_([&] {
        Options o = std::move(options);
        // Settled once here, so the connections and idle gates built later are all handed the same
        // activity object.
        o.activity = core::LightLinkActivity::SharedOrPrivate(std::move(o.activity), clock);
        return o;
      }()) {}

AmaranLightProvider::~AmaranLightProvider() = default;

std::shared_ptr<AmaranFixtureLight> AmaranLightProvider::CreateLight(
    const AmaranLightRecord& record, std::shared_ptr<IAmaranLightConnection> connection,
    Dispatcher dispatcher, core::IClock& clock, bool user_removable,
    std::optional<core::LightSettings> settings) {
  // Checked first because the clamps below need ordered limits.
  if (record.MinKelvin > record.MaxKelvin) {
    throw std::invalid_argument("MinKelvin is above MaxKelvin for light '" + record.Id + "'.");
  }
  const std::shared_ptr<const AmaranModel> model = AmaranModel::ForCode(record.ProductCode);
  AmaranLightArgs args{.id = record.Id,
                       .name = record.Name,
                       .connection = std::move(connection),
                       .dispatcher = std::move(dispatcher),
                       .clock = &clock,
                       .user_removable = user_removable};
  std::shared_ptr<AmaranFixtureLight> light;
  // Equal limits leave nothing to tune, so the lamp is treated as fixed white and no saved look is
  // loaded.
  if (record.MinKelvin == record.MaxKelvin) {
    light = std::make_shared<AmaranDaylightLight>(std::move(args));
  } else {
    const core::SavedLightState saved =
        settings ? settings->Load(StoredDefaults()) : StoredDefaults();
    // A saved or default temperature outside the lamp's range moves to the nearest limit: 5600
    // becomes 4500 on a lamp that ends at 4500.
    const double temperature = std::clamp(saved.Temperature, record.MinKelvin, record.MaxKelvin);
    // The colour class needs both hue control and tint; a product with only one of them becomes a
    // tunable white light.
    if (HasMode(model->Modes, AmaranModes::Hsi) && model->HasTint) {
      light = std::make_shared<AmaranColourLight>(std::move(args), record.MinKelvin,
                                                  record.MaxKelvin, temperature,
                                                  std::clamp(saved.Tint, -100.0, 100.0), settings);
    } else {
      light = std::make_shared<AmaranLight>(std::move(args), record.MinKelvin, record.MaxKelvin,
                                            temperature, settings);
    }
  }
  light->SetIdentity(model->Name, model->Icon);
  return light;
}

std::size_t AmaranLightProvider::SharedLinkCount() const { return meshes_.size(); }

// Returns copies made under the lock, and an empty list for an unknown key.
std::vector<std::string> AmaranLightProvider::MeshLightIds(const std::string& key) const {
  std::lock_guard lock(members_mu_);
  std::vector<std::string> ids;
  if (auto it = members_.find(key); it != members_.end()) {
    for (const auto& m : it->second) ids.push_back(m.light->Id());
  }
  return ids;
}

// The test runs with members_mu_ held, so it must not call back into the member queries. An
// unknown or empty mesh gives false.
bool AmaranLightProvider::AnyMeshLight(const std::string& key,
                                       bool (*test)(const Member& member)) const {
  std::lock_guard lock(members_mu_);
  auto it = members_.find(key);
  return it != members_.end() && std::any_of(it->second.begin(), it->second.end(), test);
}

// Builds the connection, the light and the bookkeeping for one record, then starts what is new.
// The caller makes sure the id has no entry yet, since the assignment to entries_ would replace it
// without disposing its connection.
void AmaranLightProvider::AddConnection(const AmaranLightRecord& record) {
  Entry entry{.record = record};
  std::shared_ptr<IAmaranLightConnection> connection;
  std::shared_ptr<AmaranMeshConnection> new_link;
  const bool paired_here = record.SourceAddress == 1;
  if (paired_here) {
    entry.own = std::make_shared<AmaranConnection>(
        record, sequences_, transport_, clock_, executor_,
        AmaranConnection::Options{.scan_window = options_.scan_window,
                                  .activity = options_.activity,
                                  .sightings = options_.sightings});
    connection = entry.own;
  } else {
    const std::string key = MeshKey(record);
    auto found = meshes_.find(key);
    // The first light of a mesh creates the link; later ones find it here and only raise the use
    // count.
    if (found == meshes_.end()) {
      {
        std::lock_guard lock(members_mu_);
        // The key exists before the gate and link that ask about it, and the light joins the list
        // further down.
        members_[key] = {};
      }
      auto gate = std::make_shared<core::LinkIdleGate>(
          options_.activity, options_.policy.value_or(kDefaultReleasePolicy),
          [this, key] { return MeshLightIds(key); },
          [this, key] {
            return AnyMeshLight(key, [](const Member& m) { return m.light->IsOn(); });
          },
          [this, key] {
            // Lets the gate see intents not yet flushed for a light of this mesh.
            return AnyMeshLight(
                key, [](const Member& m) { return m.connection->Writer().HasUnflushedIntent(); });
          });
      // The link is named after the source address in hex, so 1025 gives amaran-src-0401.
      new_link = std::make_shared<AmaranMeshConnection>(
          AmaranMeshConnection::Keys{record.NetKey, record.AppKey, record.SourceAddress,
                                     record.DeviceKey},
          fmt::format("amaran-src-{:04X}", record.SourceAddress), sequences_, transport_, clock_,
          executor_,
          AmaranMeshConnection::Options{.scan_window = options_.scan_window,
                                        .idle_gate = gate,
                                        .sightings = options_.sightings});
      // Starts at zero because the line after this block counts the light for new and existing
      // links alike.
      found = meshes_.emplace(key, Mesh{new_link, 0}).first;
    }
    ++found->second.uses;
    entry.mesh_key = key;
    entry.shared = std::make_shared<SharedMeshLightConnection>(
        found->second.link, record.Unicast, record.Id, options_.activity, clock_, executor_);
    connection = entry.shared;
  }
  std::shared_ptr<AmaranFixtureLight> light =
      CreateLight(record, connection, dispatcher_, clock_, paired_here,
                  core::LightSettings(settings_, record.Id));
  // A product code without a model of its own still gets a light, with the fallback model, and is
  // reported as limited.
  if (AmaranModel::ForCode(record.ProductCode) == AmaranModel::Fallback() && options_.sightings) {
    options_.sightings->Report(core::LightBrand::Amaran, core::SightingKind::Limited, std::nullopt,
                               core::SightingStage::Configure,
                               amaran::AmaranAdvertPayload::Create(record.ProductCode), nullptr);
  }
  if (entry.shared) {
    std::lock_guard lock(members_mu_);
    if (auto it = members_.find(*entry.mesh_key); it != members_.end()) {
      // Added once the light exists, because the gate's queries use both the light and its
      // connection.
      it->second.push_back({light, entry.shared});
    }
  }
  if (entry.own) {
    // The light owns this connection, so the probe holds it weakly; a strong pointer would keep
    // both alive for good. Once the light is gone the probe answers off.
    entry.own->SetLightOnProbe([weak = std::weak_ptr<AmaranFixtureLight>(light)] {
      const auto l = weak.lock();
      return l && l->IsOn();
    });
  }
  // Copied out because the entry is moved into the map on the next line.
  const std::shared_ptr<AmaranConnection> own = entry.own;
  entries_[record.Id] = std::move(entry);
  // Started after entries_ and members_ are filled, so callbacks that come at once find the light.
  // A link that already existed is not started again.
  if (new_link) new_link->Start();
  if (own) own->Start();
  dispatcher_([this, light] { lights_.Add(light); });
}

core::Task<void> AmaranLightProvider::StartAsync() {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  // A second start, or one after disposal, does nothing.
  if (started_ || disposed_) co_return;
  started_ = true;
  for (const AmaranLightRecord& record : store_->LoadLights()) {
    // A lamp paired before the start already has its connection.
    if (entries_.contains(record.Id)) continue;
    AddConnection(record);
  }
}

// Picks the lowest unused unicast address from 2 up: with 2, 3 and 5 stored it returns 4. Nothing
// is reserved, so a second call before the record is saved returns the same address.
std::uint16_t AmaranLightProvider::AllocateUnicast() {
  std::set<std::uint16_t> used;
  for (const auto& r : store_->LoadLights()) used.insert(r.Unicast);
  std::uint16_t address = 2;
  while (used.contains(address)) ++address;
  return address;
}

// Takes a light out of the list, its connection and, for the last user, the shared link; the store
// is left to the caller. The caller must hold guard_, because the work suspends between the steps.
// The id comes by value so that it outlives those suspensions.
core::Task<void> AmaranLightProvider::RemoveAsync(std::string light_id) {
  const auto found = entries_.find(light_id);
  if (found == entries_.end()) co_return;
  // Moved out and erased before the first suspension, so no half-disposed entry can be looked up.
  Entry entry = std::move(found->second);
  entries_.erase(found);
  dispatcher_([this, light_id] { lights_.Remove(light_id); });
  if (entry.own) co_await entry.own->DisposeAsync();
  if (entry.shared) co_await entry.shared->DisposeAsync();
  if (!entry.mesh_key) co_return;
  const auto mesh = meshes_.find(*entry.mesh_key);
  if (mesh == meshes_.end()) co_return;
  {
    std::lock_guard lock(members_mu_);
    if (auto it = members_.find(*entry.mesh_key); it != members_.end()) {
      // From here the idle gate no longer counts this light.
      std::erase_if(it->second, [&](const Member& m) { return m.light->Id() == light_id; });
    }
  }
  // The last user closes the link: of two lights the first removal lowers the count to 1, the
  // second takes this branch. The link leaves the map before it is disposed, and the local pointer
  // keeps it alive meanwhile.
  if (mesh->second.uses < 2) {
    const std::shared_ptr<AmaranMeshConnection> link = mesh->second.link;
    meshes_.erase(mesh);
    {
      std::lock_guard lock(members_mu_);
      members_.erase(*entry.mesh_key);
    }
    co_await link->DisposeAsync();
  } else {
    --mesh->second.uses;
  }
}

core::Task<void> AmaranLightProvider::AddOrReplaceAsync(AmaranLightRecord record) {
  // The old connection is fully disposed before the new one is built, as both may use the same
  // mesh. The light list gets a new object under the same id.
  if (entries_.contains(record.Id)) co_await RemoveAsync(record.Id);
  AddConnection(record);
}

core::Task<void> AmaranLightProvider::AddPairedLightAsync(AmaranLightRecord record) {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (disposed_) co_return;
  // Saved before connecting, so the record is there at the next start even if the connection
  // fails.
  store_->Save(record);
  co_await AddOrReplaceAsync(std::move(record));
}

bool AmaranLightProvider::Equivalent(const AmaranLightRecord& a, const AmaranLightRecord& b) {
  AmaranLightRecord same_device = a;
  // The device id is left out of the comparison, so a record that differs only there causes
  // neither a save nor a reconnect.
  same_device.DeviceId = b.DeviceId;
  return same_device == b;
}

// Brings the imported lamps in line with the given list: first removes those no longer listed,
// then adds or updates each record, and last replaces a locally paired lamp that turns out to be
// the same device. An empty list removes every imported lamp and keeps those paired here.
core::Task<void> AmaranLightProvider::SyncImportedAsync(std::vector<AmaranLightRecord> records) {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (disposed_) co_return;
  std::set<std::string, std::less<>> ids;
  for (const auto& r : records) ids.insert(r.Id);
  // One snapshot serves both loops, so removals from the store do not disturb the iteration.
  const std::vector<AmaranLightRecord> stored = store_->LoadLights();
  for (const auto& s : stored) {
    if (s.SourceAddress == 1 || ids.contains(s.Id)) continue;
    store_->Remove(s.Id);
    co_await RemoveAsync(s.Id);
  }
  for (const AmaranLightRecord& r : records) {
    const std::uint64_t address = r.BluetoothAddress;
    // A Bluetooth address has 48 bits; zero or anything larger cannot identify a lamp.
    const bool valid = address >= 1 && address <= 0xFFFFFFFFFFFFull;
    const auto same = std::find_if(stored.begin(), stored.end(),
                                   [&](const AmaranLightRecord& s) { return s.Id == r.Id; });
    // The id belongs to a lamp paired here. Without a matching verified address the import may
    // mean another device, so the local record wins.
    if (same != stored.end() && same->SourceAddress == 1 &&
        (!valid || same->VerifiedBluetoothAddress() != address)) {
      continue;
    }
    const auto linked = entries_.find(r.Id);
    // An unchanged record keeps its running connection; reconnecting on each sync would interrupt
    // the light.
    if (linked == entries_.end() || !Equivalent(linked->second.record, r)) {
      store_->Save(r);
      co_await AddOrReplaceAsync(r);
    }
    // Without a way to hand over the old id, a locally paired duplicate stays beside the imported
    // lamp.
    if (!valid || !options_.replace_light_id) continue;
    for (const auto& p : stored) {
      if (p.SourceAddress != 1 || p.Id == r.Id || p.VerifiedBluetoothAddress() != address) {
        continue;
      }
      // Called while both lights still have entries; only then is the paired one removed.
      options_.replace_light_id(p.Id, r.Id);
      store_->Remove(p.Id);
      co_await RemoveAsync(p.Id);
    }
  }
}

std::vector<core::ImportedLight> AmaranLightProvider::ImportedLights() {
  std::vector<core::ImportedLight> out;
  for (const auto& r : store_->LoadLights()) {
    if (r.SourceAddress == 1) continue;
    out.push_back({text::IsAsciiBlank(r.Name) ? "Unnamed light" : r.Name,
                   AmaranModel::ForCode(r.ProductCode)->Icon});
  }
  // Ignores ASCII case, and names that compare equal keep their stored order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return text::ToAsciiLower(a.Name) < text::ToAsciiLower(b.Name);
  });
  return out;
}

core::Task<bool> AmaranLightProvider::TryRemoveLightAsync(std::string light_id) {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (disposed_) co_return false;
  const auto found = entries_.find(light_id);
  // Only lamps paired here can be removed this way; an unknown or imported id gives false and
  // changes nothing.
  if (found == entries_.end() || found->second.record.SourceAddress != 1) co_return false;
  store_->Remove(light_id);
  co_await RemoveAsync(light_id);
  co_return true;
}

core::Task<void> AmaranLightProvider::DisposeAsync() {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  disposed_ = true;
  std::map<std::string, Entry, std::less<>> entries = std::move(entries_);
  // A moved-from map has no promised content, so it is cleared explicitly.
  entries_.clear();
  // The per-light connections go first, because the shared ones use the mesh links disposed below.
  for (auto& [id, entry] : entries) {
    if (entry.own) co_await entry.own->DisposeAsync();
    if (entry.shared) co_await entry.shared->DisposeAsync();
  }
  std::map<std::string, Mesh, std::less<>> meshes = std::move(meshes_);
  meshes_.clear();
  for (auto& [key, mesh] : meshes) co_await mesh.link->DisposeAsync();
  // Cleared last, so the links' callbacks still find their lights during disposal.
  std::lock_guard lock(members_mu_);
  members_.clear();
}

}  // namespace lumora::amaran
