/*
 * Drives the probe through the real curl client against fake bridges on loopback addresses, so
 * certificates, requests and answers pass through the same code as in use. The fixture owns one
 * self-signed bridge, and a test sets its configuration before identifying it. Registration starts
 * from an identity obtained that way, because the connection is checked against it. Failures are
 * compared by the message the user would read, and a virtual clock stands in where the time limit
 * is tested.
 */
#include "engine/lights/hue/hue_bridge_probe.h"

#include <gtest/gtest.h>

#include "engine/base/runtime/runtime.h"
#include "engine/lights/hue/hue_bridge_client.h"
#include "engine/lights/hue/hue_certificate_validator.h"
#include "engine/net/http/curl_http_client_factory.h"
#include "testing/hue/fake_hue_bridge.h"
#include "testing/virtual_clock.h"

namespace lumora::hue {
namespace {

using namespace std::chrono_literals;
using testing::FakeHueBridge;
using testing::TestCertificateAuthority;

// Written in normalised form, since it is compared directly with the id in the identity.
constexpr char kBridge[] = "001788fffe123456";

class HueBridgeProbeTest : public ::testing::Test {
 protected:
  // Blocks the test's thread until the coroutine ends on the runtime; what the coroutine throws
  // comes out here, which the try blocks below depend on.
  template <class T>
  T Run(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }
  // The message of the pairing failure of an identification, or "" when none.
  std::string IdentifyFailure(FakeHueBridge& bridge) {
    try {
      Run(probe_.IdentifyAsync(bridge.Address(), {}));
    } catch (const HuePairingException& e) {
      // Only pairing failures become text; another kind of exception escapes and fails the test.
      return e.what();
    }
    return "";
  }
  // Computes the expected thumbprint from the certificate itself, independently of what the probe
  // reported.
  static std::string Pin(const testing::TestKeyPair& pair) {
    return HueCertificateValidator::Thumbprint(
        *HueCertificateValidator::ParsePem(pair.certificate_pem));
  }

  // Declaration order matters: probe_ keeps references to http_ and the clock, and bridge_ is
  // built from self_, so each must come after what it uses.
  core::Runtime runtime_{2};
  http::CurlHttpClientFactory http_;
  core::SystemClock& clock_ = core::SystemClock::Instance();
  HueBridgeProbe probe_{http_, clock_};
  testing::TestKeyPair self_ = TestCertificateAuthority::SelfSigned({kBridge});
  FakeHueBridge bridge_{"127.0.0.66", self_};
};

TEST_F(HueBridgeProbeTest, AddressesAreCheckedFirst) {
  struct Case {
    const char* address;
    bool refused;
  };
  // A path, an inner blank and an empty string are refused; a port is accepted, also after an IPv6
  // address in brackets.
  const Case cases[] = {{"192.168.1.40/api", true},
                        {"192.168 .1.40", true},
                        {"", true},
                        {"host:8080", false},
                        {"[::1]:8443", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(HueBridgeClient::IsUsableAddress(c.address), !c.refused);
  }
  try {
    Run(probe_.IdentifyAsync("192.168.1.40/api", {}));
    FAIL();
  } catch (const HuePairingException& e) {
    EXPECT_STREQ(e.what(),
                 "\u201c192.168.1.40/api\u201d isn't a bridge address. Enter its IP address, such "
                 "as 192.168.1.40.");
  }
}

TEST_F(HueBridgeProbeTest, ConfigurationsAreJudged) {
  struct Case {
    const char* name;
    FakeHueBridge::Config config;
    // Empty when identification is expected to succeed.
    std::string failure;
    std::optional<std::string> unsupported;
  };
  const std::string a = bridge_.Address();
  // Fields a case does not set keep the fake's defaults, which is why the old firmware case
  // reports model "BSB002". The two firmware cases sit on either side of kMinimumFirmware, one
  // apart.
  const Case cases[] = {
      {"ids normalised on both sides", {.bridge_id = "001788FFFE123456"}, "", std::nullopt},
      {"no bridge id",
       {.bridge_id = std::nullopt},
       a + " did not answer as a Hue bridge.",
       std::nullopt},
      {"another bridge's id",
       {.bridge_id = "001788fffe654321"},
       a + "'s certificate belongs to a different bridge.",
       std::nullopt},
      {"old firmware",
       {.bridge_id = kBridge, .sw_version = "1948085999"},
       "This Hue bridge needs a firmware update. Update it in the Hue app, then try again.",
       "BSB002"},
      {"the first new firmware",
       {.bridge_id = kBridge, .sw_version = "1948086000"},
       "",
       std::nullopt},
      {"no firmware", {.bridge_id = kBridge, .sw_version = std::nullopt}, "", std::nullopt},
      {"first generation",
       {.bridge_id = kBridge, .model_id = "bsb001"},
       "First-generation round Hue bridges aren't supported.",
       "bsb001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bridge_.SetConfig(c.config);
    try {
      const HueBridgeIdentity identity = Run(probe_.IdentifyAsync(bridge_.Address(), {}));
      // Getting here means nothing was thrown, so a case that expected a message fails on this
      // line.
      EXPECT_EQ(c.failure, "");
      EXPECT_EQ(identity.BridgeId, kBridge);
      EXPECT_EQ(identity.Name, "Fake Bridge");
      EXPECT_EQ(identity.PinnedThumbprint, Pin(self_));  // self-signed: pinned
    } catch (const HuePairingException& e) {
      EXPECT_EQ(e.what(), c.failure);
      // The model is present only for refusals over firmware or generation, not for a missing or
      // mismatched id.
      EXPECT_EQ(e.UnsupportedModel(), c.unsupported);
    }
  }
}

// The two bridges fail at different stages. The first certificate names the right id but comes
// from an unknown issuer, so the callback rejects it. The second is self-signed and gets past the
// callback, then fails when its id is compared with the configuration's.
TEST_F(HueBridgeProbeTest, CertificatesThatAreNotABridgesAreRefused) {
  TestCertificateAuthority stranger("Not the bridge maker");
  FakeHueBridge foreign("127.0.0.67", stranger.IssueLeaf({kBridge}));
  foreign.SetConfig({.bridge_id = kBridge});
  EXPECT_EQ(IdentifyFailure(foreign),
            "Couldn't use " + foreign.Address() + ": its certificate is not a Hue bridge's.");
  FakeHueBridge other("127.0.0.68", TestCertificateAuthority::SelfSigned({"001788fffe654321"}));
  other.SetConfig({.bridge_id = kBridge});
  EXPECT_EQ(IdentifyFailure(other),
            other.Address() + "'s certificate belongs to a different bridge.");
}

TEST_F(HueBridgeProbeTest, FiveSecondsWithoutAnAnswerIsATimeOut) {
  // The probe's limit runs on this clock, so five seconds pass at the Advance call and not in real
  // time.
  testing::VirtualClock clock;
  HueBridgeProbe probe(http_, clock);
  bridge_.SetConfig({.bridge_id = kBridge});
  bridge_.SetConfigDelay(20s);
  auto identify = core::Spawn(runtime_.GetExecutor(), probe.IdentifyAsync(bridge_.Address(), {}),
                              boost::asio::use_future);
  // The limit is set before the request is sent, so a request that has arrived proves the timer is
  // running; advancing earlier could miss it.
  ASSERT_TRUE(bridge_.Server().WaitForRequests(1, 5000ms));
  clock.Advance(5s);
  try {
    identify.get();
    FAIL();
  } catch (const HuePairingException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Couldn't use " + bridge_.Address() + ": it did not answer in time.");
  }
  // The caller's own cancellation stays a cancellation.
  core::CancellationSource cancel;
  auto cancelled =
      core::Spawn(runtime_.GetExecutor(), probe.IdentifyAsync(bridge_.Address(), cancel.Token()),
                  boost::asio::use_future);
  // Two, because the identification that timed out already made the first request.
  ASSERT_TRUE(bridge_.Server().WaitForRequests(2, 5000ms));
  cancel.Cancel();
  // The virtual clock is not advanced again, so the caller's token is what ends this request.
  EXPECT_THROW(cancelled.get(), core::OperationCanceled);
}

// The steps build on each other: first a refusal with the button unpressed, then a grant after the
// press, then answers forced one by one.
TEST_F(HueBridgeProbeTest, RegistrationAnswers) {
  bridge_.SetConfig({.bridge_id = kBridge});
  const HueBridgeIdentity identity = Run(probe_.IdentifyAsync(bridge_.Address(), {}));
  auto reg = [&] {
    return Run(probe_.RegisterAsync(bridge_.Address(), identity, "lumora#test", {}));
  };
  EXPECT_EQ(reg(), std::nullopt);  // 101: the button is not pressed yet
  const auto body = bridge_.Server().Requests().back().body;
  EXPECT_EQ(body, R"({"devicetype":"lumora#test","generateclientkey":true})");
  bridge_.PressButton();
  const auto granted = reg();  // a success before a later error wins
  ASSERT_TRUE(granted);
  EXPECT_EQ(granted->Username, bridge_.AppKey());
  EXPECT_EQ(granted->ClientKey, "0123456789ABCDEF0123456789ABCDEF");
  struct Case {
    FakeHueBridge::Registration registration;
    std::string message;
  };
  // Messages ending in "(" are only the fixed beginning; the error detail that follows is not
  // compared.
  const Case cases[] = {
      {FakeHueBridge::Registration::kEmptyArray, "The Hue bridge refused to pair."},
      {FakeHueBridge::Registration::kOtherError, "invalid value for devicetype"},
      {FakeHueBridge::Registration::kStatus500, "Couldn't pair with the Hue bridge ("},
      {FakeHueBridge::Registration::kMalformed, "That address didn't answer like a Hue bridge ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bridge_.SetRegistration(c.registration);
    try {
      reg();
      FAIL();
    } catch (const HuePairingException& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, c.message.size()), c.message);
    }
  }
  try {
    // No fake bridge is set up at this address, so the attempt ends as a transport error instead
    // of an HTTP answer.
    Run(probe_.RegisterAsync("127.0.0.69:1", identity, "lumora#test", {}));
    FAIL();
  } catch (const HuePairingException& e) {
    // 27 is the length of the expected beginning; the transport's own text in the middle is left
    // unchecked.
    EXPECT_EQ(std::string(e.what()).substr(0, 27), "Couldn't reach the bridge (");
    EXPECT_TRUE(std::string(e.what()).ends_with("). Check it is still on, then try again."));
  }
}

}  // namespace
}  // namespace lumora::hue
