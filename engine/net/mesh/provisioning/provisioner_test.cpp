/*
 * Runs the provisioner against a simulated mesh node and checks the derived keys, the bytes sent,
 * the failure texts and the timing. Connect builds the node, the link and the provisioner, so a
 * test that runs an exchange calls it first and arranges the node's misbehaviour after it. Start
 * spawns the exchange as a future; Drive then settles pending work and moves the virtual clock in
 * turns, so waits of up to a minute cost no real time. Writes recorded by the test bed's host show
 * afterwards what was sent. The tests at the end check PDU parsing and the crypto helpers without
 * a link.
 */
#include "engine/net/mesh/provisioning/provisioner.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <future>
#include <string>

#include "engine/base/runtime/runtime.h"
#include "engine/core/model/argument_error.h"
#include "engine/net/ble/ble_mesh_transport.h"
#include "engine/net/mesh/hex_util.h"
#include "engine/net/mesh/provisioning/provisioning_exception.h"
#include "engine/net/mesh/proxy_pdu.h"
#include "testing/ble/ble_test_bed.h"
#include "testing/ble/mesh/sim_mesh_node.h"
#include "testing/trace_recorder.h"
#include "testing/virtual_clock.h"

namespace lumora::mesh {
namespace {

using namespace std::chrono_literals;
using testing::SimMeshNode;

Bytes H(std::string_view hex) { return HexUtil::ToBytes(hex); }

const Bytes kNetKey = H("7dd7364cd842ad18c17c2b820c84c3d6");
constexpr const char* kDevice = "A4C1385A3C11";

// Positional, in declaration order: key, key index, flags, IV index, address, attention duration.
// The zero attention duration is the last byte of the Invite the shape test expects.
ProvisioningParameters Parameters(std::uint16_t unicast = 0x0002) {
  return {kNetKey, 0, 0, 0, unicast, 0};
}

Bytes Drawn(std::size_t n) { return ProvisioningCrypto::RandomBytes(n); }

class ProvisionerTest : public ::testing::Test {
 protected:
  // An MTU of 23 leaves 20 bytes of value per write, so the 65-byte public key PDU must travel in
  // proxy segments. With 185 it fits into one write.
  void Connect(SimMeshNode::Unprovisioned device = {}, std::int32_t mtu = 23) {
    node_ = std::make_unique<SimMeshNode>(bed_.host(), kDevice, std::move(device), mtu);
    node_->Install();
    net::BleMeshTransport transport(bed_.shared_bridge());
    link_ = core::BlockOn(rt_.GetExecutor(), transport.ConnectForProvisioningAsync(kDevice));
    ASSERT_TRUE(link_);
    // The seam is passed by value: a test that wants fixed inputs must fill seam_ before Connect,
    // as later changes don't reach the provisioner.
    provisioner_ = std::make_unique<Provisioner>(link_, bed_.clock, seam_);
  }

  static core::Task<void> Noop() { co_return; }

  // Lets host, bridge and runtime executor finish what is due at the present virtual time. Work
  // done in one can post to another, so a single pass could leave something pending; hence three
  // rounds.
  void Quiesce() {
    for (int i = 0; i < 3; ++i) {
      bed_.host().Drain();
      bed_.SettleBridge();
      core::BlockOn(rt_.GetExecutor(), Noop());
    }
  }

  // Moves virtual time until the future is ready, at most max_steps times step. Returns false if
  // it still isn't ready after the last step has settled.
  template <class T>
  bool Drive(std::future<T>& done, core::Duration step, int max_steps) {
    for (int i = 0; i < max_steps; ++i) {
      Quiesce();
      // Polls without blocking. Nothing but this loop moves the clock here, so a blocking wait
      // would never see a timeout expire.
      if (done.wait_for(0ms) == std::future_status::ready) return true;
      bed_.clock.Advance(step);
    }
    // The last Advance may have fired the timer that ends the exchange, so its effects are settled
    // before the final look.
    Quiesce();
    return done.wait_for(0ms) == std::future_status::ready;
  }

  std::future<ProvisioningResult> Start(ProvisioningParameters p = Parameters(),
                                        core::CancellationToken token = {}) {
    // The future carries the exchange's exception too, so failures surface at get() and not here.
    return core::Spawn(rt_.GetExecutor(), provisioner_->ProvisionAsync(std::move(p), token),
                       boost::asio::use_future);
  }

  // Runs the exchange on virtual time, 100 ms a step, for at most 70 s.
  ProvisioningResult Run(ProvisioningParameters p = Parameters()) {
    // 700 steps of 100 ms pass the 60 s overall limit, so even a node that falls silent halfway
    // ends with its own error before the loop gives up.
    auto done = Start(std::move(p));
    EXPECT_TRUE(Drive(done, 100ms, 700));
    return done.get();
  }

  // The message of the ProvisioningException the exchange ends with ("" for none).
  std::string FailureOf(ProvisioningParameters p = Parameters()) {
    try {
      Run(std::move(p));
    } catch (const ProvisioningException& e) {
      // Other exception types are not caught here and fail the test, which keeps argument errors
      // and cancellations apart from failures meant for the user.
      return e.what();
    }
    return "";
  }

  // Finds unsegmented PDUs only: the first byte must equal the bare proxy type, 0x03, while a
  // segment has its marker in the top two bits, as in 0x43 for a first and 0xC3 for a last one.
  // Tests that look for long PDUs therefore need a large MTU.
  std::vector<Bytes> Sent(ProvisioningPduType type) {
    std::vector<Bytes> out;
    for (const auto& w : bed_.host().Writes()) {
      if (!w.bytes.empty() && w.bytes[0] == kProxyTypeProvisioning && w.bytes.size() > 1 &&
          w.bytes[1] == static_cast<std::uint8_t>(type)) {
        out.push_back(w.bytes);
      }
    }
    return out;
  }

  // Provisioner first, then link, as the provisioner's contract asks. The final Quiesce runs
  // outstanding callbacks while the bed and the runtime still exist. The null checks serve tests
  // that never call Connect.
  void TearDown() override {
    if (provisioner_) provisioner_->Dispose();
    if (link_) link_->Dispose();
    Quiesce();
  }

  // Members are destroyed in reverse order, so the provisioner goes before the bed whose clock it
  // refers to.
  testing::BleTestBed bed_;
  core::Runtime rt_{1, 1};
  ProvisionerTestSeam seam_;
  std::unique_ptr<SimMeshNode> node_;
  std::shared_ptr<net::IGattProxyLink> link_;
  std::unique_ptr<Provisioner> provisioner_;
};

// Repeats the whole key derivation from the test's own inputs and compares each step with what the
// node computed, so a mismatch points to the step where the two sides part.
TEST_F(ProvisionerTest, BothSidesDeriveTheSameValuesFromTheInputsTheTestDrew) {
  const EphemeralKeyPair own = ProvisioningCrypto::GenerateKeyPair();
  const Bytes own_random = Drawn(16);
  seam_.key_pair = [own] { return own; };
  seam_.random = [own_random] { return own_random; };
  Connect();
  std::shared_ptr<EVP_PKEY> device_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"),
                                       EVP_PKEY_free);
  const Bytes device_random = Drawn(16);
  // The node exists only after Connect, and its key and random must be in place before the
  // exchange asks for them.
  node_->SetProvisioningKey(device_key);
  node_->SetProvisioningRandom(device_random);

  const ProvisioningResult result = Run(Parameters(0x0005));
  const SimMeshNode::ProvisioningValues node = node_->Provisioning();

  EXPECT_EQ(node.provisioner_public_key, own.PublicKey);
  const Bytes secret = ProvisioningCrypto::SharedSecret(own, node.device_public_key);
  EXPECT_EQ(secret, node.ecdh_secret);
  // The confirmation inputs are the PDU parameters in the order sent, without type bytes:
  // attention duration, capabilities, Start, provisioner key, device key. With the standard 11
  // capability bytes that is 1 + 11 + 5 + 64 + 64 = 145 bytes.
  Bytes inputs{0x00};  // the Invite's attention duration
  const Bytes capabilities = SimMeshNode::Unprovisioned{}.capabilities;
  inputs.insert(inputs.end(), capabilities.begin(), capabilities.end());
  // The five Start parameters: P-256, no out-of-band public key, no authentication method, action
  // 0, size 0. They are the same bytes that follow 03 02 in the shape test.
  inputs.insert(inputs.end(), {0x00, 0x00, 0x00, 0x00, 0x00});
  inputs.insert(inputs.end(), own.PublicKey.begin(), own.PublicKey.end());
  inputs.insert(inputs.end(), node.device_public_key.begin(), node.device_public_key.end());
  const Bytes salt = ProvisioningCrypto::S1(inputs);
  EXPECT_EQ(salt, node.confirmation_salt);
  const Bytes key = ProvisioningCrypto::ConfirmationKey(secret, salt);
  EXPECT_EQ(key, node.confirmation_key);
  // Without out-of-band authentication both sides use 16 zero bytes as the authentication value.
  const Bytes auth(16, 0);
  EXPECT_EQ(ProvisioningCrypto::Confirmation(key, own_random, auth), node.confirmation_provisioner);
  EXPECT_EQ(ProvisioningCrypto::Confirmation(key, device_random, auth), node.confirmation_device);
  EXPECT_EQ(node.random_provisioner, own_random);

  // This second salt mixes in both randoms, provisioner's first, so the session and device keys
  // differ from run to run even if the earlier inputs were repeated.
  const Bytes provisioning_salt =
      ProvisioningCrypto::ProvisioningSalt(salt, own_random, device_random);
  EXPECT_EQ(ProvisioningCrypto::SessionKey(secret, provisioning_salt), node.session_key);
  EXPECT_EQ(ProvisioningCrypto::SessionNonce(secret, provisioning_salt), node.session_nonce);
  EXPECT_EQ(result.DeviceKey, node.device_key);
  EXPECT_EQ(result.UnicastAddress, 0x0005);
  // The node reports the data after decryption, so equality also shows that session key and nonce
  // agree in use.
  EXPECT_EQ(node.data, Provisioner::BuildProvisioningData(Parameters(0x0005)));

  // A changed input gives another confirmation.
  Bytes other_random = device_random;
  other_random[15] ^= 0x80;
  EXPECT_NE(ProvisioningCrypto::Confirmation(key, other_random, auth), node.confirmation_device);

  // The node now is the node it was told to be.
  EXPECT_TRUE(node_->Provisioned());
  const SimMeshNode::Keys keys = node_->CurrentKeys();
  EXPECT_EQ(keys.net_key, kNetKey);
  EXPECT_EQ(keys.unicast, 0x0005);
  EXPECT_EQ(keys.device_key, result.DeviceKey);
}

// Needs the larger MTU because Sent does not see segmented PDUs.
TEST_F(ProvisionerTest, TheSentPdusHaveTheirFixedShapes) {
  Connect({}, 185);
  Run();
  const auto invite = Sent(ProvisioningPduType::Invite);
  ASSERT_EQ(invite.size(), 1u);
  EXPECT_EQ(invite[0], (Bytes{0x03, 0x00, 0x00}));
  const auto start = Sent(ProvisioningPduType::Start);
  ASSERT_EQ(start.size(), 1u);
  EXPECT_EQ(start[0], (Bytes{0x03, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_EQ(Sent(ProvisioningPduType::PublicKey).size(), 1u);
  // Sizes include the proxy byte and the type byte: 2 + 64 for the key, 2 + 16 for confirmation
  // and random, and 2 + 25 + an 8-byte MIC = 35 for the data.
  EXPECT_EQ(Sent(ProvisioningPduType::PublicKey)[0].size(), 66u);
  EXPECT_EQ(Sent(ProvisioningPduType::Confirmation)[0].size(), 18u);
  EXPECT_EQ(Sent(ProvisioningPduType::Random)[0].size(), 18u);
  EXPECT_EQ(Sent(ProvisioningPduType::Data)[0].size(), 35u);
}

// One exchange that must succeed. Empty capabilities keep the simulated node's own, and an empty
// arrange leaves the node as it is.
struct Success {
  std::string name;
  std::function<void(SimMeshNode&)> arrange;
  Bytes capabilities;
  std::int32_t mtu = 23;
};

class ProvisionerSucceeds : public ProvisionerTest,
                            public ::testing::WithParamInterface<Success> {};

TEST_P(ProvisionerSucceeds, AndTheNodeHoldsTheKeys) {
  SimMeshNode::Unprovisioned device;
  if (!GetParam().capabilities.empty()) device.capabilities = GetParam().capabilities;
  Connect(device, GetParam().mtu);
  // Runs after Connect because it needs the node. The check matters, since calling an empty
  // std::function throws.
  if (GetParam().arrange) GetParam().arrange(*node_);
  const ProvisioningResult result = Run();
  EXPECT_EQ(result.DeviceKey.size(), 16u);
  EXPECT_EQ(result.DeviceKey, node_->CurrentKeys().device_key);
  EXPECT_TRUE(node_->Provisioned());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProvisionerSucceeds,
    ::testing::Values(Success{"conforming", {}, {}},
                      // Capabilities of other lengths enter the confirmation as received: the node
                      // used the same bytes, so both confirmations agree.
                      Success{"ten_capability_bytes", {}, Bytes(10, 0x01)},
                      Success{"twelve_capability_bytes", {}, Bytes(12, 0x01)},
                      Success{"other_proxy_types_between",
                              [](SimMeshNode& n) { n.SetOtherProxyTypesBetween(true); },
                              {}},
                      Success{"drop_right_after_complete",
                              [](SimMeshNode& n) { n.SetDropAfterComplete(true); },
                              {}},
                      Success{"one_pdu_per_write", {}, {}, 185}),
    [](const auto& info) { return info.param.name; });

// One misbehaving node and the exact text the user gets. Unlike in Success, arrange is called
// unchecked, so every case must supply one.
struct Failure {
  std::string name;
  std::function<void(SimMeshNode&)> arrange;
  std::string text;
};

class ProvisionerFails : public ProvisionerTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(ProvisionerFails, WithTheUsersText) {
  Connect();
  GetParam().arrange(*node_);
  EXPECT_EQ(FailureOf(), GetParam().text);
}

// Builds a reply from its leading bytes and a run of zeros. Pdu({0x03}, 63) is the PublicKey type
// and 63 key bytes, one short of the 64 required.
Bytes Pdu(std::initializer_list<std::uint8_t> head, std::size_t zeros = 0) {
  Bytes pdu(head);
  pdu.insert(pdu.end(), zeros, 0x00);
  return pdu;
}

// The first argument of SetProvisioningReply is the type of the provisioner's PDU being answered:
// 0x00 Invite, 0x03 PublicKey, 0x05 Confirmation, 0x06 Random, 0x07 Data. The second is the raw
// reply, type byte first; an empty one means silence. Silence to the Invite ends with the
// no-answer text once the attempts are used up, while silence later on runs into the overall limit
// and gives the too-long text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProvisionerFails,
    ::testing::Values(Failure{"short_public_key",
                              [](SimMeshNode& n) { n.SetProvisioningReply(0x03, Pdu({0x03}, 63)); },
                              "Device public key was 63 bytes, expected 64."},
                      Failure{"random_where_confirmation_is_due",
                              [](SimMeshNode& n) { n.SetProvisioningReply(0x05, Pdu({0x06}, 16)); },
                              "Expected Confirmation PDU but received Random."},
                      Failure{"failed_to_the_invite",
                              [](SimMeshNode& n) {
                                // Before the Data step a Failed PDU is treated like any other
                                // unexpected type, so its error code 0x02 does not appear in the
                                // text.
                                n.SetProvisioningReply(0x00, Pdu({0x09, 0x02}));
                              },
                              "Expected Capabilities PDU but received Failed."},
                      Failure{"failed_to_the_public_key",
                              [](SimMeshNode& n) {
                                n.SetProvisioningReply(0x03, Pdu({0x09, 0x01}));
                              },
                              "Expected PublicKey PDU but received Failed."},
                      Failure{"failed_to_the_confirmation",
                              [](SimMeshNode& n) {
                                n.SetProvisioningReply(0x05, Pdu({0x09, 0x04}));
                              },
                              "Expected Confirmation PDU but received Failed."},
                      Failure{"failed_to_the_random",
                              [](SimMeshNode& n) {
                                n.SetProvisioningReply(0x06, Pdu({0x09, 0x04}));
                              },
                              "Expected Random PDU but received Failed."},
                      Failure{"failed_to_the_data",
                              [](SimMeshNode& n) {
                                // After the Data a Failed PDU is read for its error code, here
                                // 0x0B. The next case sends none, and the text then shows 0x00.
                                n.SetProvisioningReply(0x07, Pdu({0x09, 0x0B}));
                              },
                              "Device reported provisioning failure, error code 0x0B."},
                      Failure{"failed_without_parameters_to_the_data",
                              [](SimMeshNode& n) { n.SetProvisioningReply(0x07, Pdu({0x09})); },
                              "Device reported provisioning failure, error code 0x00."},
                      Failure{"a_type_without_a_name",
                              [](SimMeshNode& n) { n.SetProvisioningReply(0x00, Pdu({0x2A})); },
                              "Expected Capabilities PDU but received 42."},
                      Failure{"wrong_confirmation",
                              [](SimMeshNode& n) { n.SetWrongConfirmation(true); },
                              Provisioner::kNotVerifiedText},
                      Failure{"silent_to_every_invite",
                              [](SimMeshNode& n) { n.SetSilentInvites(100); },
                              Provisioner::kNoAnswerText},
                      Failure{"silent_after_the_public_key",
                              [](SimMeshNode& n) { n.SetProvisioningReply(0x03, {}); },
                              Provisioner::kTooLongText}),
    [](const auto& info) { return info.param.name; });

// The first Invite goes unanswered for 5 s; the second is answered 2 s after it was sent, at 7 s,
// well within its own wait.
TEST_F(ProvisionerTest, ALateInviteAnswerIsTakenFromTheSecondAttempt) {
  Connect();
  node_->SetSilentInvites(1);
  node_->SetInviteAnswerDelay(2s);
  const core::TimePoint begun = bed_.clock.Now();
  Run();
  const auto writes = bed_.host().Writes();
  std::vector<core::TimePoint> invites;
  for (const auto& w : writes) {
    // An Invite is three bytes with this attention setting: proxy type, PDU type 0x00, duration.
    if (w.bytes.size() == 3 && w.bytes[0] == 0x03 && w.bytes[1] == 0x00) invites.push_back(w.at);
  }
  ASSERT_EQ(invites.size(), 2u);
  // Exact equality holds because 5 s is a whole number of the 100 ms clock steps, so the timer
  // fires right on step 50.
  EXPECT_EQ(invites[1] - begun, Provisioner::kInviteWait);
  EXPECT_EQ(node_->InvitesSeen(), 2);
}

TEST_F(ProvisionerTest, ThreeUnansweredInvitesEndAfterFifteenSeconds) {
  Connect();
  node_->SetSilentInvites(100);
  const core::TimePoint begun = bed_.clock.Now();
  EXPECT_EQ(FailureOf(), Provisioner::kNoAnswerText);
  EXPECT_EQ(node_->InvitesSeen(), 3);
  // Three waits of 5 s make 15 s. The upper bound leaves room for clock steps but not for a fourth
  // wait.
  EXPECT_GE(bed_.clock.Now() - begun, 15s);
  EXPECT_LT(bed_.clock.Now() - begun, 16s);
}

TEST_F(ProvisionerTest, ALinkThatDropsWithNothingQueuedEndsAfterTheGrace) {
  Connect();
  node_->SetSilentInvites(100);
  const core::TimePoint begun = bed_.clock.Now();
  auto done = Start();
  // Lets the exchange send its Invite and start waiting before the clock moves, so the drop hits a
  // pending receive.
  Quiesce();
  bed_.clock.Advance(1s);
  bed_.host().ReportDisconnected(*bed_.host().LinkOf(kDevice));
  EXPECT_TRUE(Drive(done, 50ms, 100));
  try {
    done.get();
    ADD_FAILURE() << "no failure";
  } catch (const ProvisioningException& e) {
    EXPECT_STREQ(e.what(), Provisioner::kDisconnectedText);
  }
  // The drop comes at 1 s and the grace adds 250 ms, so the end is due near 1.25 s. The 2 s bound
  // shows that the exchange did not sit out the 5 s Invite wait.
  EXPECT_LT(bed_.clock.Now() - begun, 2s);
}

TEST_F(ProvisionerTest, TheCallersCancellationStaysACancellation) {
  Connect();
  node_->SetSilentInvites(100);
  core::CancellationSource cancel;
  auto done = Start(Parameters(), cancel.Token());
  Quiesce();
  bed_.clock.Advance(2s);
  Quiesce();
  cancel.Cancel();
  // Cancelled at 2 s and driven for at most 1 s more, so the 5 s Invite wait can't expire and end
  // the exchange in place of the cancellation.
  EXPECT_TRUE(Drive(done, 100ms, 10));
  EXPECT_THROW(done.get(), core::OperationCanceled);
}

TEST_F(ProvisionerTest, ADevicePointOffTheCurveIsTheLibrarysArgumentError) {
  Connect();
  // 64 key bytes, so the length check passes: X is 0x01 followed by 31 zeros and Y is zero. P-256
  // has odd prime order and therefore no point with Y = 0, so the import has to refuse it.
  node_->SetProvisioningReply(0x03, Pdu({0x03, 0x01}, 63));
  try {
    Run();
    ADD_FAILURE() << "no failure";
  } catch (const ProvisioningException& e) {
    ADD_FAILURE() << e.what();
  } catch (const std::invalid_argument&) {
  }
}

TEST_F(ProvisionerTest, AStraySegmentBeforeTheAnswersDoesNotJamTheLink) {
  Connect();
  // A last segment with no first: the list can never complete and is cleared.
  bed_.host().Notify(*bed_.host().LinkOf(kDevice), Bytes{0xC3, 0x01, 0x02});
  Quiesce();
  Run();
  EXPECT_TRUE(node_->Provisioned());
}

TEST_F(ProvisionerTest, HoldsAtMostSixteenPdusAndTracesTheRest) {
  testing::TraceRecorder trace;
  Connect();
  const std::int32_t link = *bed_.host().LinkOf(kDevice);
  // Each is a complete Capabilities PDU with one parameter byte. The provisioner subscribes on
  // construction, so they queue before any exchange runs: 16 are held and 4 of the 20 are dropped.
  for (int i = 0; i < 20; ++i) bed_.host().Notify(link, Bytes{0x03, 0x01, 0xAA});
  Quiesce();
  EXPECT_EQ(trace.Matching("[provisioning] dropped a provisioning PDU").size(), 4u);
  // The queued Capabilities answer the Invite; the next one where a public key is due.
  EXPECT_EQ(FailureOf(), "Expected PublicKey PDU but received Capabilities.");
}

TEST_F(ProvisionerTest, BuildsTheDataFromTheParameters) {
  struct Case {
    ProvisioningParameters p;
    Bytes tail;
  };
  // The tail is 9 big-endian bytes: key index (2), flags (1), IV index (4), address (2). In the
  // first case 258 is 0x0102, giving 0123 00 00000102 0005.
  const Case cases[] = {
      {{kNetKey, 0x0123, 0x00, 258, 0x0005, 0}, H("012300000001020005")},
      {{kNetKey, 0x0FFF, 0x03, 0x12345678, 0x7FFF, 0}, H("0fff03123456787fff")},
      {{kNetKey, 0, 0x02, 0xFFFFFFFF, 0x0001, 0}, H("000002ffffffff0001")},
  };
  for (const auto& c : cases) {
    const Bytes data = Provisioner::BuildProvisioningData(c.p);
    // Stops the test on a wrong size, since the slices below need at least 16 bytes.
    ASSERT_EQ(data.size(), 25u);
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 16), kNetKey);
    EXPECT_EQ(Bytes(data.begin() + 16, data.end()), c.tail);
  }
}

// The other exchanges leave key index, flags and IV index at zero, where a swapped or lost field
// would not show.
TEST_F(ProvisionerTest, TheNodeOpensDataOfOtherValues) {
  Connect();
  const ProvisioningParameters p{kNetKey, 0x0ABC, 0x01, 0x01020304, 0x1234, 0};
  Run(p);
  EXPECT_EQ(node_->Provisioning().data, Provisioner::BuildProvisioningData(p));
  EXPECT_EQ(node_->CurrentKeys().iv_index, 0x01020304u);
  EXPECT_EQ(node_->CurrentKeys().unicast, 0x1234);
}

TEST_F(ProvisionerTest, RefusesANetKeyOfAnotherLength) {
  Connect();
  ProvisioningParameters p = Parameters();
  p.NetKey.pop_back();
  auto done = Start(p);
  ASSERT_TRUE(Drive(done, 100ms, 5));
  try {
    // The refusal arrives through the future like any other failure. The empty write list below
    // shows that it came before the Invite was sent.
    done.get();
    ADD_FAILURE() << "no failure";
  } catch (const core::ArgumentError& e) {
    EXPECT_STREQ(e.what(), "NetKey must be 16 bytes. (Parameter 'parameters')");
  }
  EXPECT_TRUE(bed_.host().Writes().empty());
}

TEST(ProvisionerConstruction, RefusesNoLink) {
  testing::VirtualClock clock;
  EXPECT_THROW(Provisioner(nullptr, clock), core::ArgumentNullError);
}

TEST(ProvisioningPduTest, ParsesTypeAndParameters) {
  // The top two bits are masked off, so 0xC3 parses as type 3. The 0x2A in the failure cases fits
  // into the remaining six bits and stays 42.
  const auto parsed = ProvisioningPdu::Parse(Bytes{0xC3, 0x01, 0x02});
  EXPECT_EQ(parsed.Type, ProvisioningPduType::PublicKey);
  EXPECT_EQ(parsed.Parameters, (Bytes{0x01, 0x02}));
  EXPECT_EQ(ProvisioningPdu::Parse(Bytes{0x08}).Parameters, Bytes{});
  try {
    ProvisioningPdu::Parse(Bytes{});
    ADD_FAILURE() << "no failure";
  } catch (const core::ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Empty provisioning PDU. (Parameter 'pdu')");
  }
}

TEST(ProvisioningCryptoTest, ToFixedPadsCutsAndDropsLeadingZeros) {
  struct Case {
    Bytes in;
    std::size_t n;
    Bytes out;
  };
  // Cutting keeps the low-order end, so 01 02 03 in two bytes becomes 02 03. Empty input counts as
  // zero.
  const Case cases[] = {
      {{0x01, 0x02}, 4, {0x00, 0x00, 0x01, 0x02}},
      {{0x00, 0x00, 0x01, 0x02}, 2, {0x01, 0x02}},
      {{0x01, 0x02, 0x03}, 2, {0x02, 0x03}},
      {{0x01, 0x02}, 2, {0x01, 0x02}},
      {{}, 2, {0x00, 0x00}},
  };
  for (const auto& c : cases) EXPECT_EQ(ProvisioningCrypto::ToFixed(c.in, c.n), c.out);
}

TEST(ProvisioningCryptoTest, TheSecretNeedsSixtyFourBytes) {
  const EphemeralKeyPair pair = ProvisioningCrypto::GenerateKeyPair();
  EXPECT_EQ(pair.PublicKey.size(), 64u);
  try {
    ProvisioningCrypto::SharedSecret(pair, Bytes(63, 1));
    ADD_FAILURE() << "no failure";
  } catch (const core::ArgumentError& e) {
    // The reported name is the string devicePublicKey64, not the spelling of the C++ parameter.
    EXPECT_EQ(e.ParamName(), "devicePublicKey64");
  }
  // Two pairs agree with each other.
  const EphemeralKeyPair other = ProvisioningCrypto::GenerateKeyPair();
  // Either private key with the other side's public key gives the same point, which is what lets
  // node and provisioner derive equal keys.
  EXPECT_EQ(ProvisioningCrypto::SharedSecret(pair, other.PublicKey),
            ProvisioningCrypto::SharedSecret(other, pair.PublicKey));
}

}  // namespace
}  // namespace lumora::mesh
