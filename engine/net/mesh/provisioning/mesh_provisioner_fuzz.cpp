// libFuzzer target for a whole provisioning exchange as the provisioner runs it over PB-GATT, on
// virtual time. First byte even: an honest node answers each PDU with the right values (its own
// P-256 key, a confirmation that checks), so the exchange reaches the sealed Data and the node's
// last answer; the input picks the capabilities, the node's random, how each answer is cut into
// proxy segments, strays between them and that last answer. Odd: the node's notifications are
// raw input, for the checks themselves.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/base/runtime/task.h"
#include "engine/net/ble/ble_link.h"
#include "engine/net/mesh/mesh_crypto.h"
#include "engine/net/mesh/provisioning/provisioner.h"
#include "engine/net/mesh/provisioning/provisioning_crypto.h"
#include "engine/net/mesh/provisioning/provisioning_pdu.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "testing/fuzz/fuzz_http.h"
#include "testing/fuzz/fuzz_kit.h"
#include "testing/test_executor.h"
#include "testing/virtual_clock.h"

namespace {

using namespace lumora;
using namespace lumora::mesh;
using lumora::fuzz::Check;

const EphemeralKeyPair& NodePair() {
  static const EphemeralKeyPair pair = ProvisioningCrypto::GenerateKeyPair();
  return pair;
}

const EphemeralKeyPair& ProvisionerPair() {
  static const EphemeralKeyPair pair = ProvisioningCrypto::GenerateKeyPair();
  return pair;
}

ProvisioningParameters Parameters() {
  return {.NetKey = Bytes(16, 0x5A),
          .NetKeyIndex = 0x123,
          .Flags = 0,
          .IvIndex = 0x01020304,
          .UnicastAddress = 0x0042,
          .AttentionDuration = 5};
}

Bytes Join(std::initializer_list<ByteView> parts) {
  Bytes out;
  for (ByteView part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes Cut(const std::vector<std::uint8_t>& piece, std::size_t size) {
  Bytes out(piece.begin(), piece.end());
  out.resize(size, 0);
  return out;
}

class FuzzNodeLink final : public net::IGattProxyLink {
 public:
  FuzzNodeLink(fuzz::FuzzInput& in, bool honest)
      : in_(in), honest_(honest), mtu_(20 + in.Byte() % 48) {}

  const std::string& DeviceId() const override { return id_; }
  std::int32_t Mtu() const override { return mtu_; }
  core::Event<std::vector<std::uint8_t>>& Notified() override { return notified_; }
  core::Event<>& Disconnected() override { return disconnected_; }
  void Dispose() override {}

  core::Task<void> WriteAsync(std::vector<std::uint8_t> bytes, core::CancellationToken) override {
    // Bounds the work of one input: a real exchange takes a dozen writes.
    if (++writes_ > 64) throw net::BleLinkIoError("fuzz link closed");
    const std::optional<ProxyMessage> message = collector_.Offer(bytes);
    if (message && message->type == kProxyTypeProvisioning) {
      if (honest_) {
        Answer(message->message);
      } else {
        for (int n = in_.Byte() % 4; n > 0; --n) notified_.Raise(in_.Piece());
      }
    }
    if (!honest_ && in_.Empty() && !dropped_) {
      dropped_ = true;
      disconnected_.Raise();
    }
    co_return;
  }

  const std::optional<Bytes>& DeviceKey() const { return device_key_; }
  bool Completed() const { return completed_; }
  // No strays and a well-formed last answer: the outcome is then known.
  bool Clean() const { return clean_; }

 private:
  void Send(const Bytes& pdu) {
    // The input picks the segment size; a stray PDU of another proxy type may come first.
    if (in_.Byte() % 8 == 0) {
      std::vector<std::uint8_t> stray = in_.Piece();
      if (!stray.empty() && (stray[0] & 0x3F) == kProxyTypeProvisioning) stray[0] ^= 0x01;
      notified_.Raise(stray);
      clean_ = false;
    }
    const std::int32_t size = 2 + in_.Byte() % 40;
    for (Bytes& segment : ProxyPdu::Segment(pdu, kProxyTypeProvisioning, size))
      notified_.Raise(segment);
  }

  void Answer(const Bytes& pdu) {
    ParsedProvisioningPdu parsed;
    try {
      parsed = ProvisioningPdu::Parse(pdu);
    } catch (const std::exception&) {
      Check(false);  // the provisioner sends only PDUs that parse
    }
    switch (parsed.Type) {
      case ProvisioningPduType::Invite:
        invite_ = parsed.Parameters;
        capabilities_ = Cut(in_.Bytes(11), 11);
        Send(ProvisioningPdu::Prefix(ProvisioningPduType::Capabilities, capabilities_));
        break;
      case ProvisioningPduType::Start:
        start_ = parsed.Parameters;
        break;
      case ProvisioningPduType::PublicKey: {
        provisioner_key_ = parsed.Parameters;
        secret_ = ProvisioningCrypto::SharedSecret(NodePair(), provisioner_key_);
        Send(ProvisioningPdu::PublicKey(NodePair().PublicKey));
        break;
      }
      case ProvisioningPduType::Confirmation: {
        salt_ = ProvisioningCrypto::S1(
            Join({invite_, capabilities_, start_, provisioner_key_, NodePair().PublicKey}));
        const Bytes key = ProvisioningCrypto::ConfirmationKey(secret_, salt_);
        random_ = Cut(in_.Bytes(16), 16);
        Send(ProvisioningPdu::Prefix(ProvisioningPduType::Confirmation,
                                     ProvisioningCrypto::Confirmation(key, random_, Bytes(16, 0))));
        break;
      }
      case ProvisioningPduType::Random:
        provisioner_random_ = parsed.Parameters;
        Send(ProvisioningPdu::Prefix(ProvisioningPduType::Random, random_));
        break;
      case ProvisioningPduType::Data: {
        // Only a node that checked out gets here; what it is sent must open under the session.
        const Bytes salt =
            ProvisioningCrypto::ProvisioningSalt(salt_, provisioner_random_, random_);
        const std::optional<Bytes> data = MeshCrypto::AesCcmDecrypt(
            ProvisioningCrypto::SessionKey(secret_, salt),
            ProvisioningCrypto::SessionNonce(secret_, salt), parsed.Parameters, {}, 8);
        Check(data && *data == Provisioner::BuildProvisioningData(Parameters()));
        device_key_ = ProvisioningCrypto::DeviceKey(secret_, salt);
        const std::uint8_t last = in_.Byte();
        if (last % 4 == 0) {
          Send(ProvisioningPdu::Prefix(ProvisioningPduType::Failed, in_.Bytes(1)));
        } else if (last % 4 == 1) {
          clean_ = false;
          Send(in_.Piece());
        } else {
          completed_ = true;
          Send(ProvisioningPdu::Prefix(ProvisioningPduType::Complete, {}));
        }
        break;
      }
      default:
        Check(false);  // nothing else goes from provisioner to node
    }
  }

  fuzz::FuzzInput& in_;
  const bool honest_;
  const std::int32_t mtu_;
  const std::string id_ = "AA:BB:CC:DD:EE:FF";
  core::Event<std::vector<std::uint8_t>> notified_;
  core::Event<> disconnected_;
  ProxyPduCollector collector_;
  int writes_ = 0;
  bool dropped_ = false;
  bool completed_ = false;
  bool clean_ = true;
  Bytes invite_, capabilities_, start_, provisioner_key_, secret_, salt_, random_,
      provisioner_random_;
  std::optional<Bytes> device_key_;
};

core::Task<void> Provision(Provisioner& provisioner, std::optional<ProvisioningResult>& result) {
  try {
    result = co_await provisioner.ProvisionAsync(Parameters());
  } catch (const std::exception&) {
    // A refusal, a time-out or a node that failed: each is the provisioner's answer.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const bool honest = in.Byte() % 2 == 0;
  auto link = std::make_shared<FuzzNodeLink>(in, honest);
  testing::TestExecutor executor;
  testing::VirtualClock clock;
  const EphemeralKeyPair& pair = ProvisionerPair();
  ProvisionerTestSeam seam{.key_pair = [&pair] { return pair; },
                           .random = [] { return Bytes(16, 0x3C); }};
  std::optional<ProvisioningResult> result;
  {
    Provisioner provisioner(link, clock, seam);
    fuzz::RunTask(executor, clock, Provision(provisioner, result));
    provisioner.Dispose();
    executor.RunUntilIdle(100000);
  }
  if (honest) {
    // Success only on the node's Complete, with the key both sides derived.
    if (link->Clean()) Check(result.has_value() == link->Completed());
    if (result) Check(link->DeviceKey() && result->DeviceKey == *link->DeviceKey());
  }
  if (result) Check(result->UnicastAddress == Parameters().UnicastAddress);
  return 0;
}
