// Adds one unprovisioned Bluetooth Mesh node to a mesh over a GATT link to its provisioning
// service (PB-GATT): provisioning PDUs carried in proxy PDUs of type Provisioning, the Invite to
// Complete exchange with ECDH on P-256 and no out-of-band authentication, and the node's network
// key, key index, flags, IV index and unicast address handed over. One exchange per provisioner;
// the caller disposes the provisioner and then the link.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/runtime/cancellation.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/mesh/mesh_crypto.h"
#include "engine/net/mesh/provisioning/provisioning_crypto.h"
#include "engine/net/mesh/provisioning/provisioning_pdu.h"

namespace lumora::mesh {

struct ProvisioningParameters {
  Bytes NetKey;                   // 16 bytes
  std::uint16_t NetKeyIndex = 0;  // 12 bits used
  std::uint8_t Flags = 0;         // bit 0 key refresh, bit 1 IV update
  std::uint32_t IvIndex = 0;
  std::uint16_t UnicastAddress = 0;
  std::uint8_t AttentionDuration = 0;  // seconds, sent in the Invite
};

struct ProvisioningResult {
  Bytes DeviceKey;
  std::uint16_t UnicastAddress = 0;
};

// Fixed inputs for tests that check both sides' values; production leaves both empty.
struct ProvisionerTestSeam {
  std::function<EphemeralKeyPair()> key_pair;
  std::function<Bytes()> random;  // the provisioner's 16 random bytes
};

class Provisioner {
 public:
  static constexpr auto kInviteWait = std::chrono::seconds(5);
  static constexpr int kInviteAttempts = 3;
  static constexpr auto kDropGrace = std::chrono::milliseconds(250);
  static constexpr auto kOverallLimit = std::chrono::seconds(60);
  // Complete PDUs held until the exchange takes them; further ones are dropped.
  static constexpr std::size_t kMaxQueued = 16;

  static constexpr char kNoAnswerText[] =
      "The light didn't respond. Check that it's reset and nearby, then try again.";
  static constexpr char kDisconnectedText[] = "The light disconnected during pairing. Try again.";
  static constexpr char kTooLongText[] =
      "Pairing took too long. Keep the light nearby and try again.";
  static constexpr char kNotVerifiedText[] =
      "Couldn't verify the light during pairing. Reset the light and try again.";

  // Subscribes to the link's notifications and disconnection at once. core::ArgumentNullError
  // for no link. The clock must outlive the provisioner.
  Provisioner(std::shared_ptr<net::IGattProxyLink> link, core::IClock& clock,
              ProvisionerTestSeam seam = {});
  ~Provisioner();
  Provisioner(const Provisioner&) = delete;
  Provisioner& operator=(const Provisioner&) = delete;

  // Completes when the node answered the Data with Complete. Failures a user can cure are
  // ProvisioningException; a cancellation by the caller stays OperationCanceled.
  core::Task<ProvisioningResult> ProvisionAsync(ProvisioningParameters parameters,
                                                core::CancellationToken token = {});

  // Unsubscribes; the link stays open.
  void Dispose();

  // The 25 bytes sealed into the Data PDU.
  static Bytes BuildProvisioningData(const ProvisioningParameters& parameters);

 private:
  struct Inbox;

  core::Task<ProvisioningResult> HandshakeAsync(ProvisioningParameters parameters,
                                                core::CancellationToken token);
  core::Task<ParsedProvisioningPdu> InviteAsync(const Bytes& invite, core::CancellationToken token);
  core::Task<void> SendAsync(Bytes pdu, core::CancellationToken token);
  core::Task<ParsedProvisioningPdu> ReceiveAsync(core::CancellationToken token);
  static void Expect(ProvisioningPduType expected, const ParsedProvisioningPdu& received);

  const std::shared_ptr<net::IGattProxyLink> link_;
  core::IClock& clock_;
  const ProvisionerTestSeam seam_;
  const std::shared_ptr<Inbox> inbox_;
  core::Subscription notified_;
  core::Subscription disconnected_;
};

}  // namespace lumora::mesh
