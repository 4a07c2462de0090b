// The engine's mesh node on one GATT proxy link: seals, segments and paces access messages,
// allocates sequence numbers, waits for or acts on Segment Acknowledgments, sets the proxy filter,
// sends configuration messages under device keys and waits for their status, and decodes every
// notification back into access messages. Subclasses fix the arguments per maker.
//
// Lock order: the send gate, then the sequence store or the receive lock; the receive lock is
// never held while waiting or calling out.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/completion.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/mesh/mesh_message_codec.h"
#include "engine/net/mesh/sequence_store.h"

namespace lumora::mesh {

// A node did not send the awaited configuration status in time.
class MeshConfigTimeoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No device key is known for the node a configuration message is for.
class MeshDeviceKeyMissingError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

struct MeshProxyClientOptions {
  std::uint32_t initial_sequence = 0;
  std::uint8_t ttl = 5;
  std::optional<Bytes> device_key;
  std::shared_ptr<ISequenceStore> sequence_store;
  // The key the store counts under; required with a store.
  std::string light_id;
  std::string log_tag = "mesh";
  std::function<std::optional<Bytes>(std::uint16_t)> device_key_resolver;
  // Least time between the end of one network PDU's writes and the next; zero: no pacing.
  core::Duration write_interval = std::chrono::milliseconds(100);
};

class MeshProxyClient {
 public:
  using IncomingAccess = MeshMessageCodec::IncomingAccess;
  using Session = MeshMessageCodec::Session;

  static constexpr int kMaxResends = 3;
  static constexpr int kMaxConfigSends = 3;
  static constexpr auto kConfigRepeatInterval = std::chrono::milliseconds(1280);
  static constexpr std::size_t kMaxQueuedAcks = 8;

  // `executor` runs the background resends; `clock` times every delay.
  MeshProxyClient(std::shared_ptr<net::IGattProxyLink> link, std::shared_ptr<const Session> session,
                  MeshProxyClientOptions options, core::IClock& clock, core::Executor executor);
  virtual ~MeshProxyClient();
  MeshProxyClient(const MeshProxyClient&) = delete;
  MeshProxyClient& operator=(const MeshProxyClient&) = delete;

  // Completes once every PDU is written; gaps the node reports are resent in the background.
  core::Task<void> SendAccessAsync(std::uint16_t destination, std::uint32_t opcode,
                                   Bytes parameters, core::CancellationToken token = {});
  // The messages back to back under one hold of the send gate; no acknowledgements are followed.
  core::Task<void> SendAccessBurstAsync(std::uint16_t destination, std::uint32_t opcode,
                                        std::vector<Bytes> parameters,
                                        core::CancellationToken token = {});
  core::Task<void> SetProxyFilterAsync(std::uint8_t filter_type,
                                       core::CancellationToken token = {});

  // Under the node's device key, with waited acknowledgements.
  core::Task<void> SendConfigAsync(std::uint32_t opcode, Bytes parameters,
                                   std::uint16_t destination, core::CancellationToken token = {});
  // Up to three sends, 1.28 s apart, until `stop` completes.
  core::Task<void> SendConfigRepeatedlyAsync(std::uint32_t opcode, Bytes parameters,
                                             std::uint16_t destination, core::Completion<> stop,
                                             core::CancellationToken token = {});
  // The status byte of the node's answer (0 for an answer without parameters);
  // MeshConfigTimeoutError when none arrives within `timeout` of the start.
  core::Task<std::uint8_t> SendConfigAwaitingStatusAsync(std::uint32_t opcode, Bytes parameters,
                                                         std::uint16_t node,
                                                         std::uint32_t status_opcode,
                                                         core::Duration timeout,
                                                         core::CancellationToken token = {});

  // Raised on the notifying thread, outside every lock of the client.
  core::Event<IncomingAccess>& AccessReceived();

  core::Duration AckTimeout() const;
  const Session& GetSession() const { return *session_; }
  std::optional<Bytes> DeviceKeyFor(std::uint16_t address) const;

  // Stops taking notifications and stops the background resends; the link stays open.
  void Dispose();
  // Dispose, then waits until the background resends have ended.
  core::Task<void> DisposeAsync();

 private:
  class AckQueue;
  struct ReceiveState;
  using Encoder = std::function<MeshMessageCodec::LowerTransportMessage(std::uint32_t seq)>;
  using Message = MeshMessageCodec::LowerTransportMessage;

  core::Task<void> SendAsync(Encoder encoder, std::uint16_t destination, std::string label,
                             bool wait_for_acks, core::CancellationToken token);
  core::Task<std::uint32_t> AllocateSequence();
  core::Task<void> WriteSegmentsAsync(const Message& message, std::uint16_t destination,
                                      std::uint32_t mask, bool first_uses_seq_auth,
                                      core::CancellationToken token);
  core::Task<void> WritePduAsync(const std::vector<Bytes>& pdus, core::CancellationToken token);
  core::Task<void> AwaitAcknowledgementAsync(Message message, std::uint16_t destination,
                                             std::shared_ptr<AckQueue> waiter,
                                             core::CancellationToken token);
  core::Task<void> ResendReportedGapsAsync(Message message, std::uint16_t destination,
                                           std::shared_ptr<AckQueue> waiter, std::uint32_t key);
  std::uint32_t RegisterWaiter(std::uint32_t key, const std::shared_ptr<AckQueue>& waiter);
  void RemoveWaiter(std::uint32_t key, const std::shared_ptr<AckQueue>& waiter);
  static void OnNotified(const std::shared_ptr<ReceiveState>& state, const Bytes& bytes);

  const std::shared_ptr<net::IGattProxyLink> link_;
  const std::shared_ptr<const Session> session_;
  const MeshProxyClientOptions options_;
  core::IClock& clock_;
  core::TaskScope scope_;
  core::CancellationSource lifetime_;
  std::shared_ptr<ReceiveState> receive_;
  core::Subscription notified_;

  core::AsyncGate send_gate_;
  // Guarded by the send gate.
  std::map<std::uint16_t, std::uint32_t> last_seq_auth_;
  std::optional<core::TimePoint> last_write_;

  std::mutex seq_mu_;
  std::uint32_t next_seq_;
};

}  // namespace lumora::mesh
