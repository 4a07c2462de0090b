// The owner of the amaran lights: loads the saved lights, builds one light object and one mesh
// link for each, adds them to the light list, and adds or forgets lights that pairing hands it.
// Start, pairing, removal and disposal run one at a time behind one gate.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/core/model/imported_light.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_settings.h"
#include "engine/lights/amaran/amaran_connection.h"
#include "engine/lights/amaran/amaran_light.h"
#include "engine/lights/amaran/amaran_mesh_connection.h"
#include "engine/lights/amaran/settings_amaran_light_store.h"
#include "engine/lights/amaran/sidus_import_service.h"
#include "engine/lights/kit/mesh_proxy_link.h"

namespace lumora::amaran {

class AmaranLightProvider final : public core::IRemovableLightProvider, public ISidusImportTarget {
 public:
  struct Options {
    // None: a keeper of its own, with an interactive launch noted.
    std::shared_ptr<core::LightLinkActivity> activity;
    std::shared_ptr<core::ILightSightings> sightings;  // none: nothing is reported
    core::Duration scan_window = AmaranConnection::kDefaultScanWindow;
    // For the shared links; none: 120 s off, 600 s on.
    std::optional<core::IdleReleasePolicy> policy;
    // A light that reappears under a new id: the saved scenes follow it. None: not followed.
    std::function<void(std::string_view old_id, std::string_view new_id)> replace_light_id;
  };

  // The light list, the clock and the transport must outlive the provider.
  AmaranLightProvider(core::LightManager& lights, std::shared_ptr<IAmaranLightStore> store,
                      std::shared_ptr<mesh::ISequenceStore> sequences,
                      std::shared_ptr<core::ISettingsService> settings,
                      std::shared_ptr<net::IMeshTransport> transport, Dispatcher dispatcher,
                      core::IClock& clock, core::Executor executor, Options options);
  ~AmaranLightProvider() override;

  // Links the saved lights once, behind the gate; later calls do nothing.
  core::Task<void> StartAsync();
  // The lowest unicast from 2 that no saved light uses.
  std::uint16_t AllocateUnicast();
  core::Task<void> AddPairedLightAsync(AmaranLightRecord record);
  // True when a light paired here was forgotten; an imported light is not removed this way.
  core::Task<bool> TryRemoveLightAsync(std::string light_id) override;
  // Brings the imported lights in line with an account's list (empty: signed out); a paired
  // light whose address reappears under an imported id is replaced by it.
  core::Task<void> SyncImportedAsync(std::vector<AmaranLightRecord> records) override;
  // The saved imported lights by name, ignoring case.
  std::vector<core::ImportedLight> ImportedLights() override;
  // Same identity, keys, addresses, range and product; the device id is not compared.
  static bool Equivalent(const AmaranLightRecord& a, const AmaranLightRecord& b);
  // Closes every link; the lights stay in the list and the store is not touched.
  core::Task<void> DisposeAsync();

  // The light class the product and the record's range call for.
  static std::shared_ptr<AmaranFixtureLight> CreateLight(
      const AmaranLightRecord& record, std::shared_ptr<IAmaranLightConnection> connection,
      Dispatcher dispatcher, core::IClock& clock, bool user_removable,
      std::optional<core::LightSettings> settings);

 private:
  struct Entry {
    AmaranLightRecord record;
    std::shared_ptr<AmaranConnection> own;              // a light paired here
    std::shared_ptr<SharedMeshLightConnection> shared;  // an imported light
    std::optional<std::string> mesh_key;
  };
  struct Mesh {
    std::shared_ptr<AmaranMeshConnection> link;
    int uses = 0;
  };
  struct Member {
    std::shared_ptr<AmaranFixtureLight> light;
    std::shared_ptr<SharedMeshLightConnection> connection;
  };

 public:
  // Imported lights with equal keys and source address share one link.
  static constexpr auto MeshKey = lights::kit::MeshKeyOf<AmaranLightRecord>;
  std::size_t SharedLinkCount() const;

 private:
  void AddConnection(const AmaranLightRecord& record);
  core::Task<void> RemoveAsync(std::string light_id);
  core::Task<void> AddOrReplaceAsync(AmaranLightRecord record);
  std::vector<std::string> MeshLightIds(const std::string& key) const;
  // Whether `test` holds for a light on the shared link of `key`.
  bool AnyMeshLight(const std::string& key, bool (*test)(const Member& member)) const;

  core::LightManager& lights_;
  const std::shared_ptr<IAmaranLightStore> store_;
  const std::shared_ptr<mesh::ISequenceStore> sequences_;
  const std::shared_ptr<core::ISettingsService> settings_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  const Dispatcher dispatcher_;
  core::IClock& clock_;
  const core::Executor executor_;
  const Options options_;
  core::AsyncGate guard_;

  // Touched only behind the gate.
  bool started_ = false;
  bool disposed_ = false;
  std::map<std::string, Entry, std::less<>> entries_;
  std::map<std::string, Mesh, std::less<>> meshes_;

  // Read by the shared links' idle gates from their own tasks.
  mutable std::mutex members_mu_;
  std::map<std::string, std::vector<Member>, std::less<>> members_;
};

}  // namespace lumora::amaran
