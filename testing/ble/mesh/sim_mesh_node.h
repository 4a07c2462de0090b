// A simulated Bluetooth Mesh node behind FakeBleHost, written from the Mesh Profile: it speaks
// proxy PDUs over the link (SAR at the link's MTU), opens and seals network PDUs with its own keys,
// unicast address and sequence numbers, keeps replay protection per source (and counts reused
// numbers), reassembles segmented messages and answers them with Segment Acknowledgments, serves
// AppKey Add, Model App Bind and Node Reset, and hands application messages to a hook. It can
// send its own messages, segmented or split over several notifications, and build its adverts.
// Made unprovisioned, it first plays the device's side of PB-GATT provisioning (its own P-256 key,
// the Capabilities it is given, switches for the faults a pairing must survive) and then serves
// as the node with the keys it was handed.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/base/runtime/clock.h"
#include "engine/net/ble/ble_advertisement.h"
#include "testing/ble/fake_ble_host.h"

namespace lumora::testing {

class SimMeshNode {
 public:
  using Bytes = std::vector<std::uint8_t>;

  struct Keys {
    Bytes net_key;
    std::optional<Bytes> app_key;  // none until an AppKey Add
    Bytes device_key;
    std::uint16_t unicast = 0x0002;
    std::uint32_t iv_index = 0;
  };

  enum class AckMode {
    kNormal,          // a full BlockAck when a message completes, what it holds at its last segment
    kSilent,          // never acknowledges
    kChosenBlockAck,  // the first acknowledgement of each message is the chosen BlockAck
    kAcknowledgeOnce,  // acknowledges the first segmented message only
  };

  struct Access {
    std::uint16_t src = 0;
    std::uint16_t dst = 0;
    std::uint32_t opcode = 0;
    Bytes params;
    bool device_key = false;
  };

  struct ReceivedPdu {
    std::uint32_t seq = 0;
    std::uint16_t src = 0;
    std::uint16_t dst = 0;
    bool ctl = false;
    std::uint8_t ttl = 0;
    Bytes transport;
  };

  // An unprovisioned device: the Capabilities parameters it sends (11 bytes conform).
  struct Unprovisioned {
    Bytes capabilities{0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  };

  // What the device computed while it was provisioned, for tests that compare both sides.
  struct ProvisioningValues {
    Bytes provisioner_public_key;
    Bytes device_public_key;
    Bytes ecdh_secret;
    Bytes confirmation_salt;
    Bytes confirmation_key;
    Bytes confirmation_provisioner;  // as received
    Bytes confirmation_device;       // as sent
    Bytes random_provisioner;
    Bytes random_device;
    Bytes session_key;
    Bytes session_nonce;
    Bytes device_key;
    Bytes data;  // the 25 bytes opened from the Data PDU
  };

  SimMeshNode(FakeBleHost& host, std::string device_id, Keys keys, std::int32_t mtu = 23);
  SimMeshNode(FakeBleHost& host, std::string device_id, Unprovisioned device,
              std::int32_t mtu = 23);
  ~SimMeshNode();

  // Puts the node's script into the host: every accepted write reaches the node.
  void Install();

  void SetAckMode(AckMode mode, std::uint32_t chosen_block_ack = 0);
  // The status the node answers a configuration opcode with; none: it does not answer.
  void SetConfigStatus(std::uint32_t opcode, std::optional<std::uint8_t> status);
  // Application-key messages after they were recorded.
  void SetAccessHook(std::function<void(SimMeshNode&, const Access&)> hook);
  // The largest notification the node sends; 0: the link's MTU.
  void SetNotifyChunk(std::int32_t chunk);
  // Makes this node a mesh neighbour of `proxy`: network PDUs the proxy takes for another address
  // reach this node too, and this node's own messages leave through the proxy's link while it has
  // none of its own. The proxy must outlive this node's use of it.
  void RelayThrough(SimMeshNode& proxy);

  // Sends an access message to `dst` under the application key (or the device key).
  void SendAccess(std::uint16_t dst, std::uint32_t opcode, Bytes params, bool device_key = false,
                  bool force_segmented = false);
  // One notification as given.
  void NotifyRaw(Bytes bytes);
  // A Segment Acknowledgment to `dst`, unasked.
  void SendSegmentAck(std::uint16_t dst, std::uint16_t seq_zero, std::uint32_t block_ack);

  // Provisioning switches (an unprovisioned node only).
  // The device's key pair; by default one of its own.
  void SetProvisioningKey(std::shared_ptr<EVP_PKEY> key);
  void SetProvisioningRandom(Bytes random16);
  // The first `count` Invites go unanswered.
  void SetSilentInvites(int count);
  // The Capabilities answer leaves this long after its Invite (on the host's clock).
  void SetInviteAnswerDelay(core::Duration delay);
  // In place of its answer to a PDU of `answering` type, the node sends `pdu` (a Failed, a short
  // key, a PDU out of order; empty: no answer at all); for the Data, it then keeps its keys.
  void SetProvisioningReply(std::uint8_t answering, Bytes pdu);
  // The device's confirmation has one bit flipped.
  void SetWrongConfirmation(bool wrong);
  // The host reports the link dropped right after the Complete.
  void SetDropAfterComplete(bool drop);
  // A beacon and a proxy configuration PDU go out before every provisioning answer.
  void SetOtherProxyTypesBetween(bool on);
  bool Provisioned() const;
  int InvitesSeen() const;
  ProvisioningValues Provisioning() const;
  Keys CurrentKeys() const;

  std::vector<Access> Received() const;
  std::vector<ReceivedPdu> NetworkPdus() const;
  std::vector<std::uint8_t> FilterTypes() const;
  int Replays() const;
  int Undecodable() const;
  int AcksSent() const;
  std::optional<Bytes> AppKey() const;
  std::optional<std::int32_t> Link() const;
  std::uint16_t Unicast() const { return keys_.unicast; }
  const std::string& DeviceId() const { return device_id_; }

  net::BleAdvertisement NetworkIdAdvert() const;
  net::BleAdvertisement NodeIdentityAdvert(const Bytes& random) const;
  static net::BleAdvertisement UnprovisionedAdvert(std::string device_id, const Bytes& device_uuid,
                                                   std::optional<std::string> name = {});

  // The Mesh Profile's key functions, as the node computes them.
  static Bytes K3(const Bytes& net_key);
  static Bytes IdentityKey(const Bytes& net_key);

 private:
  struct Incoming {
    std::uint8_t seg_n = 0;
    bool akf = false;
    std::uint8_t aid = 0;
    std::map<std::uint8_t, Bytes> segments;
    bool delivered = false;
    bool acked_once = false;
  };

  void OnWrite(std::int32_t link, const Bytes& bytes);
  void OnRelayed(const Bytes& pdu);
  void NotifyRelayed(std::uint8_t type, const Bytes& message);
  void OnNetworkPdu(const Bytes& pdu, std::vector<std::function<void()>>& after);
  void OnProvisioningPdu(const Bytes& pdu, std::vector<std::function<void()>>& after);
  void SendProvisioningLocked(const Bytes& pdu);
  void DeriveNetworkKeysLocked();
  void OnProxyConfig(const Bytes& pdu, std::vector<std::function<void()>>& after);
  void OnLowerAccess(const ReceivedPdu& pdu, std::vector<std::function<void()>>& after);
  void OnUpperAccess(std::uint16_t src, std::uint16_t dst, std::uint32_t seq_auth, bool akf,
                     std::uint8_t aid, const Bytes& upper,
                     std::vector<std::function<void()>>& after);
  void ServeConfig(const Access& access, std::vector<std::function<void()>>& after);
  std::uint32_t AckBitsLocked(const Incoming& in) const;
  void SendAckLocked(std::uint16_t dst, std::uint16_t seq_zero, std::uint32_t block_ack);
  void SendAccessLocked(std::uint16_t dst, std::uint32_t opcode, const Bytes& params,
                        bool device_key, bool force_segmented);
  void SendNetworkLocked(bool ctl, std::uint16_t dst, const Bytes& transport);
  void NotifyProxyLocked(std::uint8_t type, const Bytes& message);
  FakeBleHost::DeviceScript ScriptLocked();

  FakeBleHost& host_;
  const std::string device_id_;
  const std::int32_t mtu_;

  mutable std::mutex mu_;
  Keys keys_;
  std::uint8_t nid_ = 0;
  Bytes enc_key_, privacy_key_;
  std::uint32_t seq_ = 0;
  std::optional<std::int32_t> link_;
  AckMode ack_mode_ = AckMode::kNormal;
  std::uint32_t chosen_ = 0;
  bool acked_any_ = false;
  std::int32_t notify_chunk_ = 0;
  std::map<std::uint32_t, std::optional<std::uint8_t>> config_status_;
  std::function<void(SimMeshNode&, const Access&)> hook_;
  Bytes sar_buffer_;
  std::optional<std::uint8_t> sar_type_;
  std::map<std::uint16_t, std::uint32_t> last_seq_;
  std::map<std::pair<std::uint16_t, std::uint32_t>, Incoming> incoming_;  // by (src, SeqAuth)
  std::vector<Access> received_;
  std::vector<ReceivedPdu> pdus_;
  std::vector<std::uint8_t> filter_types_;
  std::vector<SimMeshNode*> neighbours_;
  SimMeshNode* proxy_ = nullptr;
  int replays_ = 0;
  int undecodable_ = 0;
  int acks_sent_ = 0;

  bool provisioned_ = true;
  Bytes capabilities_;
  std::shared_ptr<EVP_PKEY> provisioning_key_;
  std::optional<Bytes> chosen_random_;
  int silent_invites_ = 0;
  int invites_seen_ = 0;
  core::Duration invite_delay_{0};
  std::map<std::uint8_t, Bytes> replies_;
  bool wrong_confirmation_ = false;
  bool drop_after_complete_ = false;
  bool other_types_ = false;
  Bytes invite_params_, start_params_;
  ProvisioningValues values_;
};

}  // namespace lumora::testing
