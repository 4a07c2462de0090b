// The reconnect loop of an amaran link, for one light paired here or for a whole account mesh:
// waits for demand, scans one window for a node to connect through, connects, sends the proxy
// filter, publishes the client and holds the link until it drops or idles out. Failed cycles in a
// row make the link's state. The owner says how a window finds its node, what the link is given
// before it counts as up, and what a status reply means.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/core/links/idle_release_policy.h"
#include "engine/core/links/link_idle_gate.h"
#include "engine/core/model/light_enums.h"
#include "engine/core/model/light_sightings.h"
#include "engine/lights/amaran/amaran_proxy_client.h"
#include "engine/lights/amaran/telink_payload.h"
#include "engine/lights/kit/mesh_proxy_link.h"
#include "engine/net/ble/mesh_transport.h"
#include "engine/net/mesh/scan_tally.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::amaran {

// How long an idle link is held with its lights off, and on.
inline constexpr core::IdleReleasePolicy kDefaultReleasePolicy{std::chrono::seconds(120),
                                                               std::chrono::seconds(600)};

// What the owner of a loop adds to it; called on the loop only.
class IAmaranLinkOwner {
 public:
  // One scan window: the node to connect through, or none; `how` then says how it was found.
  virtual core::Task<std::optional<std::string>> FindNodeAsync(std::string& how,
                                                               core::CancellationToken stop) = 0;
  // After each window; false ends the run for good (the owner set the state and said why).
  virtual bool GoOnAfterScan() { return true; }
  virtual void ReportFailure(std::exception_ptr failure, core::SightingStage stage) = 0;
  // Over the filtered link before it counts as up; answers the reason of the Ready state.
  virtual core::Task<std::string> ConfigureAsync(AmaranProxyClient& client,
                                                 core::CancellationToken stop) = 0;
  // The link is up: the client is published and the state is Ready.
  virtual core::Task<void> UpAsync(const std::shared_ptr<AmaranProxyClient>& client,
                                   core::CancellationToken stop) = 0;
  // A Telink status through the current client.
  virtual void OnStatus(const std::shared_ptr<AmaranProxyClient>& client, std::uint16_t source,
                        const TelinkStatus& status) = 0;

 protected:
  ~IAmaranLinkOwner() = default;
};

class AmaranLinkLoop {
 public:
  struct Keys {
    mesh::Bytes net_key;
    mesh::Bytes app_key;
    std::uint16_t source = 0;
    mesh::Bytes device_key;
  };
  // What the owner's trace lines and states say of the link.
  struct Texts {
    std::string prefix;         // starts every line
    std::string scanning;       // the state's reason while a first cycle scans
    std::string nobody_asked;   // whom nobody asked for once scanning stops
    std::string nothing_found;  // the line of an empty window
    core::SightingStage nothing_found_stage = core::SightingStage::Connect;
    std::string up_detail;  // what the connected line says of the link before its times
  };
  struct Parts {
    Keys keys;
    std::string sequence_key;
    std::shared_ptr<mesh::ISequenceStore> sequences;
    std::shared_ptr<net::IMeshTransport> transport;
    core::Executor executor;
    // None: the link is never released for idleness. Must outlive the loop.
    core::LinkIdleGate* idle_gate = nullptr;
    // Whether the scan tally counts the adverts of one light.
    bool per_light_tally = false;
  };

  // The owner and the clock must outlive the loop.
  AmaranLinkLoop(IAmaranLinkOwner& owner, Texts texts, Parts parts, core::IClock& clock);

  // Starts the run once; later calls do nothing, and so does a call after disposal began.
  void Start(std::string what);
  core::Task<void> DisposeAsync() { return scope_.DisposeAsync(); }

  core::LightAvailability State() const { return state_.load(); }
  core::Event<>& StateChanged() { return state_changed_; }
  void SetState(core::LightAvailability state, const std::string& reason);
  std::shared_ptr<AmaranProxyClient> CurrentClient() const;
  void Log(const std::string& text) const;
  mesh::ScanTally& Tally() { return tally_; }
  // What a window's scan says of a node that published no identity, the first time.
  void LogWithoutIdentity(const std::string& device_id) const;
  // The node held as a last resort once no node of the window published an identity, picked by
  // what `alone` names; `how` then says so.
  std::optional<std::string> LastResort(std::optional<std::string> fallback, std::string_view alone,
                                        std::string& how) const;

 private:
  void TraceFailureOnce(const std::string& text);
  core::Task<void> RunAsync();
  // One cycle; false: the run ends for good.
  core::Task<bool> CycleAsync(core::CancellationToken stop);
  // The link's steps, over this loop's state.
  lights::kit::MeshLinkSteps LinkSteps();

  IAmaranLinkOwner& owner_;
  const Texts texts_;
  const Parts parts_;
  core::IClock& clock_;
  mesh::ScanTally tally_;

  core::Event<> state_changed_;
  std::atomic<core::LightAvailability> state_{core::LightAvailability::Unavailable};

  mutable std::mutex mu_;
  std::shared_ptr<AmaranProxyClient> current_client_;
  bool started_ = false;

  // Only the loop touches these.
  std::optional<std::string> last_failure_;
  std::string how_found_;
  std::uint32_t empty_windows_ = 0;
  std::uint32_t failed_cycles_ = 0;
  bool up_once_ = false;
  bool scanned_ = false;
  bool keep_running_ = true;
  bool connected_this_cycle_ = false;
  core::TimePoint scan_start_{};
  std::uint32_t empty_before_ = 0;
  std::shared_ptr<AmaranProxyClient> client_;
  core::Subscription statuses_;

  core::TaskScope scope_;  // last: the loop ends before anything it uses goes
};

}  // namespace lumora::amaran
