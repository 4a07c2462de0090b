#include "engine/lights/amaran/amaran_light_provider.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "engine/core/log/trace.h"
#include "engine/core/model/sighting_payloads.h"
#include "engine/lights/amaran/amaran_log_text.h"
#include "engine/lights/amaran/amaran_model.h"

namespace lumora::amaran {
namespace {

core::SavedLightState StoredDefaults() {
  core::SavedLightState s;
  s.Colour = {255, 255, 255, 255};
  s.Brightness = 10;
  s.Temperature = 5600;
  return s;
}

std::shared_ptr<core::LightLinkActivity> OwnActivity(core::IClock& clock) {
  auto activity = std::make_shared<core::LightLinkActivity>(clock);
  activity->NoteInteractiveLaunch();
  return activity;
}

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
        if (!o.activity) o.activity = OwnActivity(clock);
        return o;
      }()) {}

AmaranLightProvider::~AmaranLightProvider() = default;

std::shared_ptr<AmaranFixtureLight> AmaranLightProvider::CreateLight(
    const AmaranLightRecord& record, std::shared_ptr<IAmaranLightConnection> connection,
    Dispatcher dispatcher, core::IClock& clock, bool user_removable,
    std::optional<core::LightSettings> settings) {
  if (record.MinKelvin > record.MaxKelvin) {
    throw std::invalid_argument("MinKelvin is above MaxKelvin for light '" + record.Id + "'.");
  }
  const std::shared_ptr<const AmaranModel> model = AmaranModel::ForCode(record.ProductCode);
  AmaranLightArgs args{.id = record.Id,
                       .name = record.Name,
                       .connection = std::move(connection),
                       .dispatcher = std::move(dispatcher),
                       .clock = &clock,
                       .is_on = false,
                       .user_removable = user_removable,
                       .brightness = 10};
  std::shared_ptr<AmaranFixtureLight> light;
  if (record.MinKelvin == record.MaxKelvin) {
    light = std::make_shared<AmaranDaylightLight>(std::move(args));
  } else {
    const core::SavedLightState saved =
        settings ? settings->Load(StoredDefaults()) : StoredDefaults();
    const double temperature = std::clamp(saved.Temperature, record.MinKelvin, record.MaxKelvin);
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

void AmaranLightProvider::AddConnection(const AmaranLightRecord& record) {
  // Imported lights get a link each too: one link per account mesh is not built here.
  auto connection = std::make_shared<AmaranConnection>(
      record, sequences_, transport_, clock_, executor_,
      AmaranConnection::Options{.scan_window = options_.scan_window,
                                .activity = options_.activity,
                                .sightings = options_.sightings});
  std::shared_ptr<AmaranFixtureLight> light =
      CreateLight(record, connection, dispatcher_, clock_, record.SourceAddress == 1,
                  core::LightSettings(settings_, record.Id));
  if (AmaranModel::ForCode(record.ProductCode) == AmaranModel::Fallback() && options_.sightings) {
    options_.sightings->Report(core::LightBrand::Amaran, core::SightingKind::Limited, std::nullopt,
                               core::SightingStage::Configure,
                               core::AmaranAdvertPayload::Create(record.ProductCode), nullptr);
  }
  connection->SetLightOnProbe([weak = std::weak_ptr<AmaranFixtureLight>(light)] {
    const auto l = weak.lock();
    return l && l->IsOn();
  });
  entries_[record.Id] = Entry{record, connection};
  connection->Start();
  dispatcher_([this, light] { lights_.Add(light); });
}

core::Task<void> AmaranLightProvider::StartAsync() {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (started_ || disposed_) co_return;
  started_ = true;
  for (const AmaranLightRecord& record : store_->LoadLights()) {
    if (entries_.contains(record.Id)) continue;
    AddConnection(record);
  }
}

std::uint16_t AmaranLightProvider::AllocateUnicast() {
  std::set<std::uint16_t> used;
  for (const auto& r : store_->LoadLights()) used.insert(r.Unicast);
  std::uint16_t address = 2;
  while (used.contains(address)) ++address;
  return address;
}

core::Task<void> AmaranLightProvider::RemoveAsync(std::string light_id) {
  const auto found = entries_.find(light_id);
  if (found == entries_.end()) co_return;
  const std::shared_ptr<AmaranConnection> connection = found->second.connection;
  entries_.erase(found);
  dispatcher_([this, light_id] { lights_.Remove(light_id); });
  co_await connection->DisposeAsync();
}

core::Task<void> AmaranLightProvider::AddPairedLightAsync(AmaranLightRecord record) {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (disposed_) co_return;
  store_->Save(record);
  if (entries_.contains(record.Id)) co_await RemoveAsync(record.Id);
  AddConnection(record);
}

core::Task<bool> AmaranLightProvider::RemovePairedLightAsync(std::string light_id) {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  if (disposed_) co_return false;
  const auto found = entries_.find(light_id);
  if (found == entries_.end() || found->second.record.SourceAddress != 1) co_return false;
  store_->Remove(light_id);
  co_await RemoveAsync(light_id);
  co_return true;
}

core::Task<void> AmaranLightProvider::DisposeAsync() {
  core::AsyncGate::Lease lease = co_await guard_.AcquireAsync();
  disposed_ = true;
  std::map<std::string, Entry, std::less<>> entries = std::move(entries_);
  entries_.clear();
  for (auto& [id, entry] : entries) co_await entry.connection->DisposeAsync();
}

}  // namespace lumora::amaran
