// The owner of the Godox lights: turns every stored record into a light in the light list with a
// view onto the one mesh link of its mesh, hands out unicast addresses, adds lights pairing has
// just provisioned, gives a light another catalogue model (on request or from its own adverts)
// and removes lights, resetting their nodes. Start, additions, model changes, removals, fill-ins
// and disposal run one at a time behind one gate; a lock guards the tables for table work only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/model/i_removable_light_provider.h"
#include "engine/core/model/light_manager.h"
#include "engine/core/model/light_sightings.h"
#include "engine/core/settings/settings_service.h"
#include "engine/lights/godox/godox_light.h"
#include "engine/lights/godox/godox_mesh_connection.h"
#include "engine/lights/godox/godox_mesh_store.h"
#include "engine/lights/godox/settings_godox_light_store.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::godox {

class GodoxLightProvider final : public core::IRemovableLightProvider {
 public:
  using Dispatcher = std::function<void(const std::function<void()>&)>;

  static constexpr std::uint16_t kFirstUnicast = 0x0002;
  static constexpr std::uint16_t kLastUnicast = 0x7FFF;
  static constexpr char kMeshFullText[] = "No unicast address is free for a new Godox light.";

  // The light list, the clock and everything given must outlive the provider. A null dispatcher
  // runs each action at once; null sightings report nothing.
  GodoxLightProvider(core::LightManager& lights, std::shared_ptr<IGodoxLightStore> store,
                     std::shared_ptr<GodoxMeshStore> mesh_store,
                     std::shared_ptr<mesh::ISequenceStore> sequences,
                     std::shared_ptr<net::IMeshTransport> transport,
                     std::shared_ptr<core::ISettingsService> settings, Dispatcher dispatcher,
                     std::shared_ptr<core::ILightSightings> sightings, core::IClock& clock,
                     core::Executor executor);
  ~GodoxLightProvider() override;

  GodoxMeshStore& MeshStore() const { return *mesh_store_; }
  // Builds the light of every stored record, behind the gate; lights already built are skipped.
  core::Task<void> StartAsync();
  // Every light owns four addresses from its unicast on; one handed out stays spent.
  std::uint16_t AllocateUnicast();
  core::Task<void> AddPairedLightAsync(GodoxLightRecord record);
  // False when no such Godox light is stored or the provider is disposed.
  core::Task<bool> ChangeModelAsync(std::string light_id, GodoxModelPtr product,
                                    std::optional<std::uint16_t> radio_id = std::nullopt);
  core::Task<bool> TryRemoveLightAsync(std::string light_id) override;
  // Closes every view and link; the lights stay in the list. Later operations do nothing.
  core::Task<void> DisposeAsync();

  // 0 daylight, 1 white, 2 tintable white, 3 colour, 4 tintable colour, 5 mixer, 6 tintable mixer.
  static int ShapeOf(const GodoxModel& model);

  // For tests: the mesh connections alive now.
  std::size_t MeshCount() const;
  std::shared_ptr<GodoxMeshConnection> MeshOf(const std::string& light_id) const;
  // Waits for the fill-ins started so far.
  core::Task<void> WaitForFillInsAsync();

 private:
  struct View {
    std::shared_ptr<GodoxSharedMeshLightConnection> connection;
    core::Subscription state;
  };
  struct Mesh {
    std::shared_ptr<GodoxMeshConnection> link;
    int users = 0;  // the lights attached to it
    core::Subscription advertised;
  };
  // Where a light sits: the key of its mesh and its unicast there.
  struct Place {
    std::string mesh_key;
    std::uint16_t unicast = 0;
  };

  template <class Work>
  core::Task<bool> RunGuardedAsync(Work work);
  core::Task<void> AddOrReplaceAsync(GodoxLightRecord record);
  void AddConnection(const GodoxLightRecord& record);
  std::shared_ptr<GodoxMeshConnection> AttachToMesh(const GodoxLightRecord& record);
  std::shared_ptr<GodoxMeshConnection> ReleaseMeshLocked(const std::string& light_id);
  core::Task<bool> RemoveCoreAsync(std::string light_id);
  core::Task<bool> ChangeModelCoreAsync(std::string light_id, GodoxModelPtr model,
                                        std::optional<std::uint16_t> radio_id);
  core::Task<void> FillInFixtureCoreAsync(std::string light_id, std::uint16_t radio_id,
                                          std::shared_ptr<const core::SightingPayload> payload);
  void OnFixtureAdvertised(const std::string& mesh_key, std::uint16_t unicast,
                           std::uint16_t radio_id, const std::optional<mesh::Bytes>& data);
  core::Task<void> FillInAsync(std::string light_id, std::uint16_t radio_id,
                               std::shared_ptr<const core::SightingPayload> payload,
                               std::uint64_t ticket);
  std::optional<GodoxLightRecord> StoredRecord(const std::string& light_id) const;

  core::LightManager& lights_;
  const std::shared_ptr<IGodoxLightStore> store_;
  const std::shared_ptr<GodoxMeshStore> mesh_store_;
  const std::shared_ptr<mesh::ISequenceStore> sequences_;
  const std::shared_ptr<net::IMeshTransport> transport_;
  const std::shared_ptr<core::ISettingsService> settings_;
  const Dispatcher dispatcher_;
  const std::shared_ptr<core::ILightSightings> sightings_;
  core::IClock& clock_;
  const core::Executor executor_;
  core::AsyncGate gate_;

  mutable std::mutex mu_;
  bool disposed_ = false;
  std::map<std::string, View, std::less<>> views_;
  std::map<std::string, Mesh, std::less<>> meshes_;
  std::map<std::string, Place, std::less<>> places_;
  // The ticket of each light's fill-in, running or done.
  std::map<std::string, std::uint64_t, std::less<>> fill_ins_;
  std::uint64_t next_ticket_ = 0;

  core::TaskScope scope_;  // last: the fill-ins end before anything they use goes
};

}  // namespace lumora::godox
