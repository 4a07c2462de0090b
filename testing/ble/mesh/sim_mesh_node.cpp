/*
 * Simulates a Bluetooth mesh node behind the fake host. Writes on its link are reassembled, opened
 * layer by layer and answered with acknowledgements and configuration statuses, which pass down
 * the same layers and leave as notifications. An unprovisioned node first runs the device side of
 * provisioning and takes its keys from it. The methods named Locked and the PDU handlers work on
 * state guarded by the node's mutex and expect their caller to hold it. Relaying to neighbours and
 * the test's hook are queued in a list instead and run after the mutex is released.
 */
#include "testing/ble/mesh/sim_mesh_node.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace lumora::testing {
namespace {

using Bytes = SimMeshNode::Bytes;

// Encrypts a single block; key and block must each hold 16 bytes, as neither length is checked
// here. Padding is off, so one block in gives one block out. The buffer has room for two, because
// EVP_EncryptUpdate may in general write more than it was given, and is cut back to 16.
Bytes Ecb(const Bytes& key, const Bytes& block) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  Bytes out(32);
  int n = 0;
  EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr);
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  EVP_EncryptUpdate(ctx.get(), out.data(), &n, block.data(), 16);
  out.resize(16);
  return out;
}

// AES-CMAC, the base of the key derivations below, which often feed the 16-byte result back in as
// the next key. The key must be 16 bytes long, as AES-128 demands.
Bytes Cmac(const Bytes& key, const Bytes& data) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "CMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // An array and not a literal, since OSSL_PARAM takes a non-const char pointer; it must live
  // until EVP_MAC_init has read the parameters.
  char cipher[] = "AES-128-CBC";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
                         OSSL_PARAM_construct_end()};
  Bytes out(16);
  std::size_t n = 0;
  EVP_MAC_init(ctx, key.data(), key.size(), params);
  EVP_MAC_update(ctx, data.data(), data.size());
  EVP_MAC_final(ctx, out.data(), &n, out.size());
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

// Turns a text label into the 16-byte salt of the mesh key derivations, so that keys made from one
// network key for different uses differ.
Bytes Salt(const char* text) {
  const std::string s(text);
  return Cmac(Bytes(16, 0), Bytes(s.begin(), s.end()));
}

// Seals or opens with AES-CCM and a 13-byte nonce. Sealed data is the ciphertext followed by mic
// tag bytes: opening 10 bytes with a mic of 4 splits them into a 6-byte body and its tag. A failed
// opening returns nothing with ok false, while a valid empty body also returns nothing but with ok
// true, so callers have to look at ok.
Bytes Ccm(bool seal, const Bytes& key, const Bytes& nonce, const Bytes& in, std::size_t mic,
          bool* ok) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  *ok = false;
  if (!seal && in.size() < mic) return {};
  const std::size_t body = seal ? in.size() : in.size() - mic;
  Bytes tag(in.end() - static_cast<std::ptrdiff_t>(seal ? 0 : mic), in.end());
  // The order matters for CCM: the cipher first, then the nonce and tag lengths, and after them
  // the key and nonce, whose setup depends on those lengths.
  EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ccm(), nullptr, nullptr, nullptr, seal ? 1 : 0);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, 13, nullptr);
  EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(mic),
                      seal ? nullptr : tag.data());
  EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), seal ? 1 : 0);
  int n = 0;
  // CCM works the message length into its first block, so the total is announced with null buffers
  // before any data.
  EVP_CipherUpdate(ctx.get(), nullptr, &n, nullptr, static_cast<int>(body));
  Bytes out(body + mic + 1);
  // When opening, this call also verifies the tag, so a wrong key, a wrong nonce or a changed byte
  // shows up here and no final call follows.
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n, in.data(), static_cast<int>(body)) != 1) {
    return {};
  }
  if (seal) {
    EVP_CipherFinal_ex(ctx.get(), out.data() + body, &n);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(mic), out.data() + body);
    out.resize(body + mic);
  } else {
    out.resize(body);
  }
  *ok = true;
  return out;
}

// Builds the 13-byte nonce of the mesh layers: type 0x00 is network, 0x01 application, 0x02 device
// and 0x03 proxy configuration. The second byte carries the CTL bit and TTL at the network layer
// and 0 elsewhere. Network and proxy callers pass 0 as dst, because the destination is itself part
// of what is encrypted there. Sequence 0x012345 goes in as 01 23 45.
Bytes Nonce(std::uint8_t type, std::uint8_t second, std::uint32_t seq, std::uint16_t src,
            std::uint16_t dst, std::uint32_t iv) {
  return Bytes{type,
               second,
               static_cast<std::uint8_t>(seq >> 16),
               static_cast<std::uint8_t>(seq >> 8),
               static_cast<std::uint8_t>(seq),
               static_cast<std::uint8_t>(src >> 8),
               static_cast<std::uint8_t>(src),
               static_cast<std::uint8_t>(dst >> 8),
               static_cast<std::uint8_t>(dst),
               static_cast<std::uint8_t>(iv >> 24),
               static_cast<std::uint8_t>(iv >> 16),
               static_cast<std::uint8_t>(iv >> 8),
               static_cast<std::uint8_t>(iv)};
}

// Makes the mask for the six header bytes (CTL and TTL, sequence, source) from the IV index and
// the first seven bytes of the encrypted part. Those seven bytes travel unmasked, so a receiver
// can rebuild the mask before it knows sequence or source. random7 must point at seven readable
// bytes.
Bytes Pecb(const Bytes& privacy_key, std::uint32_t iv, const std::uint8_t* random7) {
  Bytes block(16, 0);
  block[5] = static_cast<std::uint8_t>(iv >> 24);
  block[6] = static_cast<std::uint8_t>(iv >> 16);
  block[7] = static_cast<std::uint8_t>(iv >> 8);
  block[8] = static_cast<std::uint8_t>(iv);
  std::copy(random7, random7 + 7, block.begin() + 9);
  return Ecb(privacy_key, block);
}

// The 6-bit identifier sent along with an application-key message. It narrows down the key without
// proving it, as two keys can share a value; the tag check in Ccm decides.
std::uint8_t AidOf(const Bytes& app_key) {
  const Bytes t = Cmac(Salt("smk4"), app_key);
  return Cmac(t, Bytes{'i', 'd', '6', 0x01}).back() & 0x3F;
}

// The length follows from the value: 0x00 gives one byte, 0x8003 two and 0xF01102 three. The
// longer opcodes must already carry their leading marker bits, from which OnUpperAccess tells the
// length.
Bytes OpcodeBytes(std::uint32_t opcode) {
  if (opcode < 0x7F) return {static_cast<std::uint8_t>(opcode)};
  if (opcode <= 0xFFFF)
    return {static_cast<std::uint8_t>(opcode >> 8), static_cast<std::uint8_t>(opcode)};
  return {static_cast<std::uint8_t>(opcode >> 16), static_cast<std::uint8_t>(opcode >> 8),
          static_cast<std::uint8_t>(opcode)};
}

// Derives the provisioning keys: n is condensed under the salt, then the label selects which key
// comes out. Exactly four characters are read from p.
Bytes K1(const Bytes& n, const Bytes& salt, const char* p) {
  return Cmac(Cmac(salt, n), Bytes(p, p + 4));
}

// Joins the parts in the order given; that order is part of what both sides of provisioning must
// agree on.
Bytes Join(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* part : parts) out.insert(out.end(), part->begin(), part->end());
  return out;
}

std::shared_ptr<EVP_PKEY> NewP256Key() {
  return {EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free};
}

// X ‖ Y of the key's point.
Bytes PublicXY(EVP_PKEY* key) {
  // An uncompressed point is 0x04, then 32 bytes of X and 32 of Y. The prefix is dropped because
  // provisioning PDUs carry the bare 64 bytes.
  Bytes point(65);
  std::size_t n = 0;
  EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &n);
  if (n != 65 || point[0] != 0x04) return {};
  return Bytes(point.begin() + 1, point.end());
}

// The ECDH secret with the peer's X ‖ Y; empty when the point does not import.
Bytes Ecdh(EVP_PKEY* own, const Bytes& peer_xy) {
  // Puts back the prefix that PublicXY strips; OpenSSL needs it to recognise an uncompressed
  // point.
  Bytes point{0x04};
  point.insert(point.end(), peer_xy.begin(), peer_xy.end());
  OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "P-256", 0);
  OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size());
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(build);
  EVP_PKEY_CTX* from = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
  EVP_PKEY* peer = nullptr;
  EVP_PKEY_fromdata_init(from);
  EVP_PKEY_fromdata(from, &peer, EVP_PKEY_PUBLIC_KEY, params);
  EVP_PKEY_CTX_free(from);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(build);
  // A point that is not on the curve fails the import and leaves peer null; OnProvisioningPdu
  // turns the empty result into a Failed PDU.
  if (!peer) return {};
  Bytes secret(32);
  std::size_t n = secret.size();
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
  const bool ok = EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1 &&
                  EVP_PKEY_derive(ctx, secret.data(), &n) == 1 && n == 32;
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  return ok ? secret : Bytes{};
}

}  // namespace

// The network ID, the last 8 of the 16 derived bytes. NetworkIdAdvert sends it in the clear, so a
// scanner that holds the network key can compute the same value and recognise the network.
Bytes SimMeshNode::K3(const Bytes& net_key) {
  const Bytes t = Cmac(Salt("smk3"), net_key);
  const Bytes full = Cmac(t, Bytes{'i', 'd', '6', '4', 0x01});
  return Bytes(full.end() - 8, full.end());
}

// The key for the hash in NodeIdentityAdvert. It depends on the network key alone, so a holder of
// that key can recompute the hash.
Bytes SimMeshNode::IdentityKey(const Bytes& net_key) {
  const Bytes t = Cmac(Salt("nkik"), net_key);
  return Cmac(t, Bytes{'i', 'd', '1', '2', '8', 0x01});
}

SimMeshNode::SimMeshNode(FakeBleHost& host, std::string device_id, Keys keys, std::int32_t mtu)
    : host_(host), device_id_(std::move(device_id)), mtu_(mtu), keys_(std::move(keys)) {
  DeriveNetworkKeysLocked();
}

// Starts without network keys: they are derived once the Data PDU has delivered the network key.
// Until then OnWrite counts messages other than provisioning PDUs as undecodable.
SimMeshNode::SimMeshNode(FakeBleHost& host, std::string device_id, Unprovisioned device,
                         std::int32_t mtu)
    : host_(host), device_id_(std::move(device_id)), mtu_(mtu) {
  provisioned_ = false;
  capabilities_ = std::move(device.capabilities);
  provisioning_key_ = NewP256Key();
}

SimMeshNode::~SimMeshNode() = default;

// Chains three CMACs, each later one taking the previous output and a counter byte. The first
// supplies the 7-bit NID, the second the encryption key and the third the privacy key; a first
// output ending in 0xE8 gives NID 0x68. It must run again whenever the network key changes, or
// traffic would still be matched and sealed with the old values.
void SimMeshNode::DeriveNetworkKeysLocked() {
  const Bytes t = Cmac(Salt("smk2"), keys_.net_key);
  const Bytes t1 = Cmac(t, Bytes{0x00, 0x01});
  Bytes in2 = t1;
  in2.insert(in2.end(), {0x00, 0x02});
  enc_key_ = Cmac(t, in2);
  Bytes in3 = enc_key_;
  in3.insert(in3.end(), {0x00, 0x03});
  privacy_key_ = Cmac(t, in3);
  nid_ = t1.back() & 0x7F;
}

FakeBleHost::DeviceScript SimMeshNode::ScriptLocked() {
  FakeBleHost::DeviceScript script;
  script.mtu = mtu_;
  // The script keeps this as a raw pointer, so the node has to stay alive while the host can
  // deliver writes to it.
  script.on_write = [this](FakeBleHost&, std::int32_t link, const std::vector<std::uint8_t>& b) {
    OnWrite(link, b);
  };
  return script;
}

void SimMeshNode::Install() {
  std::lock_guard lock(mu_);
  host_.SetDevice(device_id_, ScriptLocked());
}

// The chosen bits matter in kChosenBlockAck alone, where they replace the true ones in the first
// acknowledgement of a message.
void SimMeshNode::SetAckMode(AckMode mode, std::uint32_t chosen_block_ack) {
  std::lock_guard lock(mu_);
  ack_mode_ = mode;
  chosen_ = chosen_block_ack;
}

// A status of nullopt keeps the node silent for that opcode; an opcode without an entry is
// answered as if its status were 0.
void SimMeshNode::SetConfigStatus(std::uint32_t opcode, std::optional<std::uint8_t> status) {
  std::lock_guard lock(mu_);
  config_status_[opcode] = status;
}

void SimMeshNode::SetAccessHook(std::function<void(SimMeshNode&, const Access&)> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

// Caps the size of a notification, header byte included. 0 or less leaves the MTU as the limit.
void SimMeshNode::SetNotifyChunk(std::int32_t chunk) {
  std::lock_guard lock(mu_);
  notify_chunk_ = chunk;
}

// The proxy's lock is released before this node's is taken. The two are not held together here, so
// this cannot clash with the order neighbour, then proxy, that NotifyProxyLocked follows.
void SimMeshNode::RelayThrough(SimMeshNode& proxy) {
  {
    std::lock_guard lock(proxy.mu_);
    proxy.neighbours_.push_back(this);
  }
  std::lock_guard lock(mu_);
  proxy_ = &proxy;
}

// Takes the PDU as the proxy received it, still sealed, so this node needs the same network key
// and IV index to open it. The proxy calls this unlocked because an answer may go back through its
// NotifyRelayed, which takes its lock.
void SimMeshNode::OnRelayed(const Bytes& pdu) {
  std::vector<std::function<void()>> after;
  {
    std::lock_guard lock(mu_);
    OnNetworkPdu(pdu, after);
  }
  for (auto& fn : after) fn();
}

void SimMeshNode::NotifyRelayed(std::uint8_t type, const Bytes& message) {
  std::lock_guard lock(mu_);
  NotifyProxyLocked(type, message);
}

// Reassembles proxy messages. The top two bits of the first byte mean complete (0), first (1),
// continuation (2) or last (3), and the low six are the type: 0x43, 0x83, 0xC3 carry one message
// of type 3 in three parts. A later part that does not match the open message's type is counted as
// undecodable, and a new first part replaces what was buffered.
void SimMeshNode::OnWrite(std::int32_t link, const Bytes& bytes) {
  std::vector<std::function<void()>> after;
  {
    std::lock_guard lock(mu_);
    // Set before the empty check, so even an empty write makes this the link that notifications go
    // out on.
    link_ = link;
    if (bytes.empty()) return;
    const std::uint8_t sar = bytes[0] >> 6;
    const std::uint8_t type = bytes[0] & 0x3F;
    std::optional<Bytes> message;
    if (sar == 0) {
      message = Bytes(bytes.begin() + 1, bytes.end());
      sar_type_.reset();
    } else if (sar == 1) {
      sar_buffer_.assign(bytes.begin() + 1, bytes.end());
      sar_type_ = type;
    } else if (sar_type_ && *sar_type_ == type) {
      sar_buffer_.insert(sar_buffer_.end(), bytes.begin() + 1, bytes.end());
      if (sar == 3) {
        message = sar_buffer_;
        sar_type_.reset();
      }
    } else {
      ++undecodable_;
    }
    if (message) {
      // A device offers the provisioning service until it is provisioned, the proxy service after.
      const bool provisioning_link = host_.RoleOfLink(link) == 1;
      // Provisioning PDUs are taken on a provisioning link, network and proxy configuration PDUs
      // on the proxy link of a provisioned node. Other types on that proxy link are dropped
      // without being counted.
      if (type == 3 && provisioning_link) {
        OnProvisioningPdu(*message, after);
      } else if (!provisioned_ || provisioning_link) {
        ++undecodable_;
      } else if (type == 0) {
        OnNetworkPdu(*message, after);
      } else if (type == 2) {
        OnProxyConfig(*message, after);
      }
    }
  }
  // Runs after the lock is gone, since a hook may call SendAccess on this node and a neighbour may
  // answer through it, and both take the mutex again.
  for (auto& fn : after) fn();
}

void SimMeshNode::OnNetworkPdu(const Bytes& pdu, std::vector<std::function<void()>>& after) {
  // 14 bytes are one for the NID, six of masked header, two of destination, at least one of
  // transport and a 4-byte tag. The check also guarantees the seven bytes that Pecb reads from
  // offset 7. The top bit of the first byte belongs to the IV index and is left out of the
  // comparison.
  if (pdu.size() < 14 || (pdu[0] & 0x7F) != nid_) {
    ++undecodable_;
    return;
  }
  const Bytes pecb = Pecb(privacy_key_, keys_.iv_index, pdu.data() + 7);
  std::uint8_t h[6];
  for (int i = 0; i < 6; ++i) h[i] = pdu[1 + i] ^ pecb[i];
  ReceivedPdu r;
  r.ctl = (h[0] & 0x80) != 0;
  r.ttl = h[0] & 0x7F;
  r.seq = (static_cast<std::uint32_t>(h[1]) << 16) | (h[2] << 8) | h[3];
  r.src = static_cast<std::uint16_t>((h[4] << 8) | h[5]);
  bool ok = false;
  // The whole first header byte enters the nonce, so a changed TTL or CTL bit fails the tag.
  // Control PDUs carry an 8-byte tag, access PDUs a 4-byte one.
  const Bytes plain = Ccm(false, enc_key_, Nonce(0x00, h[0], r.seq, r.src, 0, keys_.iv_index),
                          Bytes(pdu.begin() + 7, pdu.end()), r.ctl ? 8 : 4, &ok);
  if (!ok || plain.size() < 2) {
    ++undecodable_;
    return;
  }
  r.dst = static_cast<std::uint16_t>((plain[0] << 8) | plain[1]);
  r.transport.assign(plain.begin() + 2, plain.end());
  auto last = last_seq_.find(r.src);
  // Sequence numbers must rise strictly per source: after 10, another 10 or a 9 is a replay and 11
  // is taken. The check comes after decryption, so a PDU that does not open leaves last_seq_ as it
  // was.
  if (last != last_seq_.end() && r.seq <= last->second) {
    ++replays_;
    return;
  }
  last_seq_[r.src] = r.seq;
  pdus_.push_back(r);
  // Neighbours hear everything not for this node alone, outside its lock.
  if (r.dst != keys_.unicast) {
    for (SimMeshNode* n : neighbours_) after.push_back([n, pdu] { n->OnRelayed(pdu); });
  }
  // Access PDUs for this node or for addresses from 0xC000 up, the group range, go on to the lower
  // transport; control PDUs are recorded and end here. A group PDU is thus both relayed and
  // handled.
  if (!r.ctl && (r.dst == keys_.unicast || r.dst >= 0xC000)) OnLowerAccess(r, after);
}

// On request, two messages of other proxy types go out ahead of the real PDU, so the receiver has
// to sort them by type.
void SimMeshNode::SendProvisioningLocked(const Bytes& pdu) {
  if (other_types_) {
    NotifyProxyLocked(1, Bytes(22, 0x5A));
    NotifyProxyLocked(2, Bytes(16, 0xA5));
  }
  NotifyProxyLocked(3, pdu);
}

// Plays the device through Invite, Start, Public Key, Confirmation, Random and Data. Later steps
// build on what earlier ones left in values_ and the parameter members, so the peer has to send
// them in this order. The same values are what Provisioning() hands to a test.
void SimMeshNode::OnProvisioningPdu(const Bytes& pdu, std::vector<std::function<void()>>&) {
  if (provisioned_ || pdu.empty()) {
    ++undecodable_;
    return;
  }
  const std::uint8_t type = pdu[0] & 0x3F;
  const Bytes params(pdu.begin() + 1, pdu.end());
  const Bytes zero(16, 0);
  auto failed = [this](std::uint8_t code) { SendProvisioningLocked(Bytes{0x09, code}); };
  if (type == 0x00) {
    ++invites_seen_;
    // The counter is raised first: with a setting of 2, the first and second invites stay
    // unanswered and the third goes on. This applies before a scripted reply is looked up.
    if (invites_seen_ <= silent_invites_) return;
  }
  // A scripted reply replaces the whole step, so the values that step would have computed are not
  // updated. An empty one means no answer.
  if (auto reply = replies_.find(type); reply != replies_.end()) {
    if (!reply->second.empty()) SendProvisioningLocked(reply->second);
    return;
  }
  switch (type) {
    case 0x00: {  // Invite
      invite_params_ = params;
      Bytes answer{0x01};
      // The type byte is added to the answer alone; capabilities_ stays bare because the
      // confirmation inputs use it without that byte.
      answer.insert(answer.end(), capabilities_.begin(), capabilities_.end());
      if (invite_delay_ > core::Duration::zero()) {
        // The callback runs apart from this call and so takes the mutex itself; it carries its own
        // copy of the answer.
        host_.RunOnHostThreadAfter(invite_delay_, [this, answer] {
          std::lock_guard lock(mu_);
          SendProvisioningLocked(answer);
        });
      } else {
        SendProvisioningLocked(answer);
      }
      return;
    }
    case 0x02:  // Start
      // Start has no answer, but its parameters are part of the confirmation inputs.
      start_params_ = params;
      return;
    case 0x03: {  // Public Key
      if (params.size() != 64) return failed(0x02);
      values_.provisioner_public_key = params;
      values_.device_public_key = PublicXY(provisioning_key_.get());
      values_.ecdh_secret = Ecdh(provisioning_key_.get(), params);
      if (values_.ecdh_secret.empty()) return failed(0x02);
      Bytes answer{0x03};
      answer.insert(answer.end(), values_.device_public_key.begin(),
                    values_.device_public_key.end());
      SendProvisioningLocked(answer);
      return;
    }
    case 0x05: {  // Confirmation
      values_.confirmation_provisioner = params;
      // The inputs are the parameters without their type bytes, in an order the mesh specification
      // fixes. In a regular exchange they come to 1 + 11 + 5 + 64 + 64 = 145 bytes.
      const Bytes inputs = Join({&invite_params_, &capabilities_, &start_params_,
                                 &values_.provisioner_public_key, &values_.device_public_key});
      values_.confirmation_salt = Cmac(zero, inputs);
      values_.confirmation_key = K1(values_.ecdh_secret, values_.confirmation_salt, "prck");
      // A random chosen by the test makes the confirmation and the keys that depend on it
      // repeatable when the other inputs are fixed too.
      if (chosen_random_) {
        values_.random_device = *chosen_random_;
      } else {
        values_.random_device.assign(16, 0);
        RAND_bytes(values_.random_device.data(), 16);
      }
      values_.confirmation_device =
          Cmac(values_.confirmation_key, Join({&values_.random_device, &zero}));
      Bytes sent = values_.confirmation_device;
      // One bit is flipped in the copy that is sent, while values_ keeps the true confirmation.
      // The peer can notice once it has the device's random.
      if (wrong_confirmation_) sent[0] ^= 0x01;
      Bytes answer{0x05};
      answer.insert(answer.end(), sent.begin(), sent.end());
      SendProvisioningLocked(answer);
      return;
    }
    case 0x06: {  // Random
      values_.random_provisioner = params;
      // Recomputes the provisioner's confirmation from the random it now reveals. The device's own
      // random is sent only after the two match.
      if (Cmac(values_.confirmation_key, Join({&params, &zero})) !=
          values_.confirmation_provisioner) {
        return failed(0x04);  // Confirmation Failed
      }
      Bytes answer{0x06};
      answer.insert(answer.end(), values_.random_device.begin(), values_.random_device.end());
      SendProvisioningLocked(answer);
      return;
    }
    case 0x07: {  // Data
      // Both randoms enter this salt, so the session and device keys change with either of them.
      const Bytes salt = Cmac(zero, Join({&values_.confirmation_salt, &values_.random_provisioner,
                                          &values_.random_device}));
      values_.session_key = K1(values_.ecdh_secret, salt, "prsk");
      const Bytes nonce = K1(values_.ecdh_secret, salt, "prsn");
      // A CCM nonce has 13 bytes, so the first 3 of the 16 derived ones are cut off.
      values_.session_nonce.assign(nonce.begin() + 3, nonce.end());
      values_.device_key = K1(values_.ecdh_secret, salt, "prdk");
      bool ok = false;
      const Bytes data = Ccm(false, values_.session_key, values_.session_nonce, params, 8, &ok);
      if (!ok || data.size() != 25) return failed(0x06);  // Decryption Failed
      values_.data = data;
      // The 25 bytes are the network key (16), key index (2), flags (1), IV index (4) and unicast
      // address (2). Data ending in 00 00 00 05 00 10 sets IV index 5 and unicast 0x0010. Key
      // index and flags are kept in values_.data alone.
      keys_.net_key.assign(data.begin(), data.begin() + 16);
      keys_.iv_index = (static_cast<std::uint32_t>(data[19]) << 24) | (data[20] << 16) |
                       (data[21] << 8) | data[22];
      keys_.unicast = static_cast<std::uint16_t>((data[23] << 8) | data[24]);
      keys_.device_key = values_.device_key;
      // The node has no application key in its new network until ServeConfig stores one.
      keys_.app_key.reset();
      DeriveNetworkKeysLocked();
      provisioned_ = true;
      SendProvisioningLocked(Bytes{0x08});
      // Complete is handed to the host first, so the drop follows it.
      if (drop_after_complete_ && link_) host_.ReportDisconnected(*link_);
      return;
    }
    default:
      failed(0x03);  // Unexpected PDU
  }
}

void SimMeshNode::SetProvisioningKey(std::shared_ptr<EVP_PKEY> key) {
  std::lock_guard lock(mu_);
  provisioning_key_ = std::move(key);
}
void SimMeshNode::SetProvisioningRandom(Bytes random16) {
  std::lock_guard lock(mu_);
  chosen_random_ = std::move(random16);
}
void SimMeshNode::SetSilentInvites(int count) {
  std::lock_guard lock(mu_);
  silent_invites_ = count;
}
void SimMeshNode::SetInviteAnswerDelay(core::Duration delay) {
  std::lock_guard lock(mu_);
  invite_delay_ = delay;
}
// The first argument is the type of the received PDU, not of the reply: 0x05 replaces the answer
// to a Confirmation.
void SimMeshNode::SetProvisioningReply(std::uint8_t answering, Bytes pdu) {
  std::lock_guard lock(mu_);
  replies_[answering] = std::move(pdu);
}
void SimMeshNode::SetWrongConfirmation(bool wrong) {
  std::lock_guard lock(mu_);
  wrong_confirmation_ = wrong;
}
void SimMeshNode::SetDropAfterComplete(bool drop) {
  std::lock_guard lock(mu_);
  drop_after_complete_ = drop;
}
void SimMeshNode::SetOtherProxyTypesBetween(bool on) {
  std::lock_guard lock(mu_);
  other_types_ = on;
}
bool SimMeshNode::Provisioned() const {
  std::lock_guard lock(mu_);
  return provisioned_;
}
int SimMeshNode::InvitesSeen() const {
  std::lock_guard lock(mu_);
  return invites_seen_;
}
SimMeshNode::ProvisioningValues SimMeshNode::Provisioning() const {
  std::lock_guard lock(mu_);
  return values_;
}
SimMeshNode::Keys SimMeshNode::CurrentKeys() const {
  std::lock_guard lock(mu_);
  return keys_;
}

// Unmasks the header as OnNetworkPdu does, but opens with the proxy nonce and a fixed 8-byte tag,
// because proxy configuration travels as control messages. A PDU without the CTL bit is therefore
// refused even if it opens.
void SimMeshNode::OnProxyConfig(const Bytes& pdu, std::vector<std::function<void()>>&) {
  if (pdu.size() < 14) {
    ++undecodable_;
    return;
  }
  const Bytes pecb = Pecb(privacy_key_, keys_.iv_index, pdu.data() + 7);
  std::uint8_t h[6];
  for (int i = 0; i < 6; ++i) h[i] = pdu[1 + i] ^ pecb[i];
  const std::uint32_t seq = (static_cast<std::uint32_t>(h[1]) << 16) | (h[2] << 8) | h[3];
  const auto src = static_cast<std::uint16_t>((h[4] << 8) | h[5]);
  bool ok = false;
  // Proxy configuration is sealed under the proxy nonce.
  const Bytes plain = Ccm(false, enc_key_, Nonce(0x03, 0x00, seq, src, 0, keys_.iv_index),
                          Bytes(pdu.begin() + 7, pdu.end()), 8, &ok);
  if (!ok || plain.size() < 4 || (h[0] & 0x80) == 0) {
    ++undecodable_;
    return;
  }
  // After the two destination bytes comes the opcode; 0x00 sets the filter type, which is the byte
  // behind it. Other opcodes leave no record.
  if (plain[2] == 0x00) filter_types_.push_back(plain[3]);
}

// Sets bit o for each segment held: 0 and 2 give binary 101, or 5. A repeated segment replaces its
// map entry and so does not change the result.
std::uint32_t SimMeshNode::AckBitsLocked(const Incoming& in) const {
  std::uint32_t bits = 0;
  for (const auto& [o, bytes] : in.segments) bits |= 1u << o;
  return bits;
}

// Passes an unsegmented message straight up under its own sequence number. Segments are gathered
// per source and message until all are there, then passed up once and acknowledged as ack_mode_
// says.
void SimMeshNode::OnLowerAccess(const ReceivedPdu& r, std::vector<std::function<void()>>& after) {
  const Bytes& t = r.transport;
  if (t.empty()) return;
  const bool akf = (t[0] & 0x40) != 0;
  const std::uint8_t aid = t[0] & 0x3F;
  if ((t[0] & 0x80) == 0) {
    OnUpperAccess(r.src, r.dst, r.seq, akf, aid, Bytes(t.begin() + 1, t.end()), after);
    return;
  }
  if (t.size() < 5) return;
  const std::uint32_t header = (static_cast<std::uint32_t>(t[1]) << 16) | (t[2] << 8) | t[3];
  const auto seq_zero = static_cast<std::uint16_t>((header >> 10) & 0x1FFF);
  const auto seg_o = static_cast<std::uint8_t>((header >> 5) & 0x1F);
  const auto seg_n = static_cast<std::uint8_t>(header & 0x1F);
  // Rebuilds the sequence number of the message's first segment from the 13 bits that were sent.
  // It cannot lie above the current one, so a wrap is undone: with r.seq 0x2001 and seq_zero
  // 0x1FFF the sum is 0x3FFF, and taking off 0x2000 gives 0x1FFF.
  std::uint32_t seq_auth = (r.seq & ~0x1FFFu) | seq_zero;
  if (seq_auth > r.seq) seq_auth -= 0x2000;
  // Segments sent again under new sequence numbers still find the same entry. It stays after
  // delivery, so late repeats are acknowledged without being delivered twice.
  Incoming& in = incoming_[{r.src, seq_auth}];
  if (in.segments.empty() && !in.delivered) {
    in.seg_n = seg_n;
    in.akf = akf;
    in.aid = aid;
  }
  if (seg_o > in.seg_n) return;
  in.segments[seg_o] = Bytes(t.begin() + 4, t.end());
  // A last index of 2 expects binary 111. 32 segments are a case of their own, because shifting a
  // 32-bit value by 32 is undefined.
  const std::uint32_t all = in.seg_n >= 31 ? 0xFFFFFFFFu : ((1u << (in.seg_n + 1)) - 1);
  const bool complete = AckBitsLocked(in) == all;
  const bool unicast = r.dst < 0x8000;

  if (complete && !in.delivered) {
    in.delivered = true;
    Bytes upper;
    for (const auto& [o, bytes] : in.segments)
      upper.insert(upper.end(), bytes.begin(), bytes.end());
    OnUpperAccess(r.src, r.dst, seq_auth, in.akf, in.aid, upper, after);
  }
  // Group messages get no acknowledgement. A unicast one is acknowledged when complete, or when
  // its last segment arrives with gaps, so the sender learns what is missing: 0 and 2 out of three
  // report 5.
  if (!unicast || (!complete && seg_o != in.seg_n)) return;
  switch (ack_mode_) {
    case AckMode::kSilent:
      return;
    case AckMode::kAcknowledgeOnce:
      // One acknowledgement for the whole node, not one per message.
      if (acked_any_) return;
      acked_any_ = true;
      SendAckLocked(r.src, seq_zero, AckBitsLocked(in));
      return;
    case AckMode::kChosenBlockAck:
      if (!in.acked_once) {
        in.acked_once = true;
        SendAckLocked(r.src, seq_zero, chosen_);
        return;
      }
      SendAckLocked(r.src, seq_zero, AckBitsLocked(in));
      return;
    case AckMode::kNormal:
      SendAckLocked(r.src, seq_zero, AckBitsLocked(in));
      return;
  }
}

// Opens the reassembled message and records it. The nonce uses seq_auth, not the number of the
// segment that completed it, because the sender sealed the message as a whole before splitting it.
// Device-key messages go to ServeConfig, application-key ones to the hook.
void SimMeshNode::OnUpperAccess(std::uint16_t src, std::uint16_t dst, std::uint32_t seq_auth,
                                bool akf, std::uint8_t aid, const Bytes& upper,
                                std::vector<std::function<void()>>& after) {
  bool ok = false;
  Bytes plain;
  if (akf) {
    if (!keys_.app_key || AidOf(*keys_.app_key) != aid) {
      ++undecodable_;
      return;
    }
    plain = Ccm(false, *keys_.app_key, Nonce(0x01, 0x00, seq_auth, src, dst, keys_.iv_index), upper,
                4, &ok);
  } else {
    plain = Ccm(false, keys_.device_key, Nonce(0x02, 0x00, seq_auth, src, dst, keys_.iv_index),
                upper, 4, &ok);
  }
  if (!ok || plain.empty()) {
    ++undecodable_;
    return;
  }
  // The top bits of the first byte give the opcode length: 0x00 is one byte, 0x80 0x3D is two and
  // 0xF0 0x11 0x02 is three.
  const std::size_t n = (plain[0] & 0x80) == 0 ? 1 : ((plain[0] & 0x40) == 0 ? 2 : 3);
  if (plain.size() < n) {
    ++undecodable_;
    return;
  }
  Access access;
  access.src = src;
  access.dst = dst;
  for (std::size_t i = 0; i < n; ++i) access.opcode = (access.opcode << 8) | plain[i];
  access.params.assign(plain.begin() + static_cast<std::ptrdiff_t>(n), plain.end());
  access.device_key = !akf;
  received_.push_back(access);
  if (!akf) {
    ServeConfig(access, after);
  } else if (hook_) {
    // The hook is copied under the lock, so replacing it later does not affect a call already
    // queued.
    auto hook = hook_;
    after.push_back([this, hook, access] { hook(*this, access); });
  }
}

// Answers three configuration messages under the device key, which works before any application
// key is known. The replies echo the request's parameters behind the status where the code adds
// them.
void SimMeshNode::ServeConfig(const Access& a, std::vector<std::function<void()>>&) {
  auto status_of = [this](std::uint32_t opcode) -> std::optional<std::uint8_t> {
    auto it = config_status_.find(opcode);
    return it == config_status_.end() ? std::optional<std::uint8_t>(0) : it->second;
  };
  if (a.opcode == 0x00 && a.params.size() == 19) {
    const auto status = status_of(0x00);
    // The key, behind three bytes of key indexes, is stored for status 0 alone; any other status
    // is reported and leaves the present key in place.
    if (status && *status == 0) keys_.app_key = Bytes(a.params.begin() + 3, a.params.end());
    if (!status) return;
    Bytes reply{*status};
    reply.insert(reply.end(), a.params.begin(), a.params.begin() + 3);
    SendAccessLocked(a.src, 0x8003, reply, true, false);
  } else if (a.opcode == 0x803D && a.params.size() >= 6) {
    const auto status = status_of(0x803D);
    if (!status) return;
    Bytes reply{*status};
    reply.insert(reply.end(), a.params.begin(), a.params.end());
    SendAccessLocked(a.src, 0x803E, reply, true, false);
  } else if (a.opcode == 0x8049) {
    if (!status_of(0x8049)) return;
    SendAccessLocked(a.src, 0x804A, {}, true, false);
  }
}

// Packs the 13-bit seq_zero two bits up from the end of its 16-bit field, then the 32 block bits:
// 0x0123 becomes 04 8C.
void SimMeshNode::SendAckLocked(std::uint16_t dst, std::uint16_t seq_zero,
                                std::uint32_t block_ack) {
  ++acks_sent_;
  const Bytes ack{0x00,
                  static_cast<std::uint8_t>((seq_zero >> 6) & 0x7F),
                  static_cast<std::uint8_t>((seq_zero << 2) & 0xFC),
                  static_cast<std::uint8_t>(block_ack >> 24),
                  static_cast<std::uint8_t>(block_ack >> 16),
                  static_cast<std::uint8_t>(block_ack >> 8),
                  static_cast<std::uint8_t>(block_ack)};
  SendNetworkLocked(true, dst, ack);
}

void SimMeshNode::SendAccess(std::uint16_t dst, std::uint32_t opcode, Bytes params, bool device_key,
                             bool force_segmented) {
  std::lock_guard lock(mu_);
  SendAccessLocked(dst, opcode, params, device_key, force_segmented);
}

// Seals opcode and parameters once, then sends them in one PDU or in segments. Without an
// application key, a message that needs it is dropped silently.
void SimMeshNode::SendAccessLocked(std::uint16_t dst, std::uint32_t opcode, const Bytes& params,
                                   bool device_key, bool force_segmented) {
  if (!device_key && !keys_.app_key) return;
  Bytes access = OpcodeBytes(opcode);
  access.insert(access.end(), params.begin(), params.end());
  // SendNetworkLocked uses and then advances seq_, so this is the number of the first PDU sent
  // below. Another PDU in between would break the nonce on the receiving side.
  const std::uint32_t seq_auth = seq_;
  bool ok = false;
  const Bytes& key = device_key ? keys_.device_key : *keys_.app_key;
  const Bytes upper =
      Ccm(true, key,
          Nonce(device_key ? 0x02 : 0x01, 0x00, seq_auth, keys_.unicast, dst, keys_.iv_index),
          access, 4, &ok);
  const std::uint8_t first =
      device_key ? 0x00 : static_cast<std::uint8_t>(0x40 | AidOf(*keys_.app_key));
  // The 15 bytes include the 4-byte tag, so up to 11 bytes of opcode and parameters fit into one
  // PDU.
  if (upper.size() <= 15 && !force_segmented) {
    Bytes t{first};
    t.insert(t.end(), upper.begin(), upper.end());
    SendNetworkLocked(false, dst, t);
    return;
  }
  // Rounds up to 12-byte segments: 28 bytes make (28 + 11) / 12 = 3, holding 12, 12 and 4. The
  // header carries the last index, here 2, not the count.
  const std::size_t n = (upper.size() + 11) / 12;
  for (std::size_t o = 0; o < n; ++o) {
    const std::uint32_t header = ((seq_auth & 0x1FFF) << 10) |
                                 (static_cast<std::uint32_t>(o) << 5) |
                                 static_cast<std::uint32_t>(n - 1);
    Bytes t{static_cast<std::uint8_t>(0x80 | first), static_cast<std::uint8_t>(header >> 16),
            static_cast<std::uint8_t>(header >> 8), static_cast<std::uint8_t>(header)};
    const std::size_t to = std::min(upper.size(), (o + 1) * 12);
    t.insert(t.end(), upper.begin() + static_cast<std::ptrdiff_t>(o * 12),
             upper.begin() + static_cast<std::ptrdiff_t>(to));
    SendNetworkLocked(false, dst, t);
  }
}

void SimMeshNode::SendNetworkLocked(bool ctl, std::uint16_t dst, const Bytes& transport) {
  // Taken anew for each PDU, so no two share a network nonce under one IV index while the counter
  // has not wrapped.
  const std::uint32_t seq = seq_++;
  const std::uint8_t ttl = 5;
  const auto ctl_ttl = static_cast<std::uint8_t>((ctl ? 0x80 : 0x00) | ttl);
  Bytes plain{static_cast<std::uint8_t>(dst >> 8), static_cast<std::uint8_t>(dst)};
  plain.insert(plain.end(), transport.begin(), transport.end());
  bool ok = false;
  const Bytes sealed =
      Ccm(true, enc_key_, Nonce(0x00, ctl_ttl, seq, keys_.unicast, 0, keys_.iv_index), plain,
          ctl ? 8 : 4, &ok);
  // The mask comes from the first seven sealed bytes, so it can be made only after sealing; they
  // land at offset 7 of the PDU, where OnNetworkPdu reads them.
  const Bytes pecb = Pecb(privacy_key_, keys_.iv_index, sealed.data());
  const std::uint8_t h[6] = {ctl_ttl,
                             static_cast<std::uint8_t>(seq >> 16),
                             static_cast<std::uint8_t>(seq >> 8),
                             static_cast<std::uint8_t>(seq),
                             static_cast<std::uint8_t>(keys_.unicast >> 8),
                             static_cast<std::uint8_t>(keys_.unicast)};
  // The lowest bit of the IV index sits above the NID: index 5 with NID 0x68 gives 0xE8.
  Bytes pdu{static_cast<std::uint8_t>(((keys_.iv_index & 1) << 7) | nid_)};
  for (int i = 0; i < 6; ++i) pdu.push_back(h[i] ^ pecb[i]);
  pdu.insert(pdu.end(), sealed.begin(), sealed.end());
  NotifyProxyLocked(0, pdu);
}

void SimMeshNode::NotifyProxyLocked(std::uint8_t type, const Bytes& message) {
  // A neighbour whose own link is gone (or never was) speaks through its proxy. Lock order: a
  // neighbour, then its proxy; the proxy calls its neighbours unlocked.
  const auto own_link_gone = [&] {
    // link_ keeps its value after a disconnect, so the host's list is consulted at each send
    // through a proxy-backed node.
    const std::vector<std::int32_t> gone = host_.Disconnects();
    return std::find(gone.begin(), gone.end(), *link_) != gone.end();
  };
  if (proxy_ && (!link_ || own_link_gone())) {
    proxy_->NotifyRelayed(type, message);
    return;
  }
  if (!link_) return;
  const std::int32_t size = notify_chunk_ > 0 ? std::min(notify_chunk_, mtu_) : mtu_;
  // One byte of each notification is the header. With a size of 20, a 40-byte message leaves as
  // 19, 19 and 2 bytes marked 0x40, 0x80 and 0xC0. A message that fits has returned before the
  // loop, so a first part is never also the last.
  const auto room = static_cast<std::size_t>(size - 1);
  if (message.size() <= room) {
    Bytes p{type};
    p.insert(p.end(), message.begin(), message.end());
    host_.Notify(*link_, p);
    return;
  }
  for (std::size_t from = 0; from < message.size(); from += room) {
    const std::size_t to = std::min(message.size(), from + room);
    const std::uint8_t sar = from == 0 ? 0x40 : (to == message.size() ? 0xC0 : 0x80);
    Bytes p{static_cast<std::uint8_t>(sar | type)};
    p.insert(p.end(), message.begin() + static_cast<std::ptrdiff_t>(from),
             message.begin() + static_cast<std::ptrdiff_t>(to));
    host_.Notify(*link_, p);
  }
}

void SimMeshNode::SendSegmentAck(std::uint16_t dst, std::uint16_t seq_zero,
                                 std::uint32_t block_ack) {
  std::lock_guard lock(mu_);
  SendAckLocked(dst, seq_zero, block_ack);
}

// Sends the bytes as they are, with no header, sealing or splitting, and on the node's own link
// alone, not through a proxy.
void SimMeshNode::NotifyRaw(Bytes bytes) {
  std::lock_guard lock(mu_);
  if (link_) host_.Notify(*link_, std::move(bytes));
}

std::vector<SimMeshNode::Access> SimMeshNode::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}
std::vector<SimMeshNode::ReceivedPdu> SimMeshNode::NetworkPdus() const {
  std::lock_guard lock(mu_);
  return pdus_;
}
std::vector<std::uint8_t> SimMeshNode::FilterTypes() const {
  std::lock_guard lock(mu_);
  return filter_types_;
}
int SimMeshNode::Replays() const {
  std::lock_guard lock(mu_);
  return replays_;
}
int SimMeshNode::Undecodable() const {
  std::lock_guard lock(mu_);
  return undecodable_;
}
int SimMeshNode::AcksSent() const {
  std::lock_guard lock(mu_);
  return acks_sent_;
}
std::optional<Bytes> SimMeshNode::AppKey() const {
  std::lock_guard lock(mu_);
  return keys_.app_key;
}
std::optional<std::int32_t> SimMeshNode::Link() const {
  std::lock_guard lock(mu_);
  return link_;
}

net::BleAdvertisement SimMeshNode::NetworkIdAdvert() const {
  net::BleAdvertisement a;
  a.device_id = device_id_;
  a.kind = net::kBleKindProvisioned;
  a.rssi_dbm = -50;
  // 0x28 0x18 is the Mesh Proxy service 0x1828, low byte first; the 0x00 behind it announces a
  // network ID.
  Bytes data{0x28, 0x18, 0x00};
  const Bytes id = K3(keys_.net_key);
  data.insert(data.end(), id.begin(), id.end());
  a.service_data = data;
  return a;
}

net::BleAdvertisement SimMeshNode::NodeIdentityAdvert(const Bytes& random) const {
  net::BleAdvertisement a;
  a.device_id = device_id_;
  a.kind = net::kBleKindProvisioned;
  a.rssi_dbm = -50;
  // Six bytes of padding, the random and the address have to fill one 16-byte AES block, so random
  // must be 8 bytes long. It is sent next to the last 8 bytes of the hash, so a receiver can
  // repeat the calculation.
  Bytes block(6, 0);
  block.insert(block.end(), random.begin(), random.end());
  block.push_back(static_cast<std::uint8_t>(keys_.unicast >> 8));
  block.push_back(static_cast<std::uint8_t>(keys_.unicast));
  const Bytes hash = Ecb(IdentityKey(keys_.net_key), block);
  Bytes data{0x28, 0x18, 0x01};
  data.insert(data.end(), hash.begin() + 8, hash.end());
  data.insert(data.end(), random.begin(), random.end());
  a.service_data = data;
  return a;
}

net::BleAdvertisement SimMeshNode::UnprovisionedAdvert(std::string device_id,
                                                       const Bytes& device_uuid,
                                                       std::optional<std::string> name) {
  net::BleAdvertisement a;
  a.device_id = std::move(device_id);
  a.name = std::move(name);
  a.kind = net::kBleKindUnprovisioned;
  a.rssi_dbm = -60;
  // The Mesh Provisioning service 0x1827, low byte first; the device UUID that follows is 16 bytes
  // in a regular advertisement.
  Bytes data{0x27, 0x18};
  data.insert(data.end(), device_uuid.begin(), device_uuid.end());
  data.insert(data.end(), {0x00, 0x00});  // OOB information
  a.service_data = data;
  return a;
}

}  // namespace lumora::testing
