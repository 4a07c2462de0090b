#include "engine/lights/tuya/udp_tuya_discovery.h"

#include <gtest/gtest.h>

#include <boost/asio/use_future.hpp>
#include <future>

#include "engine/base/runtime/runtime.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/trace.h"
#include "engine/lights/tuya/tuya_broadcast.h"
#include "engine/lights/tuya/tuya_test_bytes.h"
#include "testing/tuya/fake_tuya_broadcaster.h"
#include "testing/virtual_clock.h"

namespace lumora::tuya {
namespace {

using namespace std::chrono_literals;
using testing::FakeTuyaBroadcaster;
using Form = FakeTuyaBroadcaster::Form;
using boost::asio::ip::make_address;
using boost::asio::ip::make_address_v4;

const auto kSender = make_address("127.0.0.9");

}  // namespace

void PrintTo(const TuyaDiscoveredDevice& d, std::ostream* os) { *os << d.ToString(); }

namespace {

std::optional<TuyaDiscoveredDevice> Read(const FakeTuyaBroadcaster::Datagram& d) {
  const auto text = TuyaBroadcast::Decrypt(FakeTuyaBroadcaster::Build(d));
  if (!text) return std::nullopt;
  return TuyaBroadcast::Parse(*text, kSender);
}

TEST(TuyaBroadcastTest, TheKeyIsTheDigestOfTheProtocolConstant) {
  EXPECT_EQ(test::ToHex(TuyaBroadcast::Key()), "6c1ec8e2bb9bb59ab50b0daf649b410a");
}

TEST(TuyaBroadcastTest, EveryFormReads) {
  const std::string json =
      R"({"ip":"10.1.2.3","gwId":"bfA","active":2,"productKey":"keyABCDEFGH","version":"3.3"})";
  const TuyaDiscoveredDevice expected{"bfA", make_address("10.1.2.3"), TuyaVersion::V33,
                                      "keyABCDEFGH", "3.3"};
  struct Case {
    std::string name;
    FakeTuyaBroadcaster::Datagram datagram;
    bool heard;
  };
  const std::vector<Case> cases = {
      {"plain 55AA", {Form::Plain55AA, json}, true},
      {"encrypted 55AA", {Form::Encrypted55AA, json}, true},
      {"6699", {Form::Frame6699, json}, true},
      {"6699 with a return code",
       {.form = Form::Frame6699, .json = json, .return_code_6699 = true},
       true},
      {"bare JSON", {Form::Bare, json}, true},
      {"bare and encrypted", {.form = Form::Bare, .json = json, .encrypt_bare = true}, true},
      {"plain 55AA with a wrong CRC",
       {.form = Form::Plain55AA, .json = json, .break_check = true},
       false},
      {"6699 with a wrong tag",
       {.form = Form::Frame6699, .json = json, .break_check = true},
       false},
      {"no gwId", {Form::Bare, "{}"}, false},
      {"empty gwId", {Form::Bare, R"({"gwId":""})"}, false},
      {"gwId not a text", {Form::Encrypted55AA, R"({"gwId":5})"}, false},
      {"not JSON", {Form::Encrypted55AA, "hello"}, false},
      {"an array", {Form::Bare, "[1]"}, false},
  };
  for (const Case& c : cases) {
    const auto device = Read(c.datagram);
    EXPECT_EQ(device.has_value(), c.heard) << c.name;
    if (device && c.heard) {
      EXPECT_EQ(*device, expected) << c.name;
    }
  }
  EXPECT_FALSE(TuyaBroadcast::Decrypt(Bytes{1, 2, 3}));
  EXPECT_FALSE(TuyaBroadcast::Decrypt(Bytes(17, 7)));
}

TEST(TuyaBroadcastTest, FieldsThatAreMissingOrOdd) {
  struct Case {
    std::string json;
    TuyaDiscoveredDevice device;
  };
  const std::vector<Case> cases = {
      {R"({"gwId":"a"})", {"a", kSender, std::nullopt, std::nullopt, std::nullopt}},
      {R"({"gwId":"a","ip":"not an address","version":"3.1"})",
       {"a", kSender, std::nullopt, std::nullopt, "3.1"}},
      {R"({"gwId":"a","ip":7,"version":" 3.4 ","productKey":false})",
       {"a", kSender, TuyaVersion::V34, std::nullopt, " 3.4 "}},
      {R"({"gwId":"a","ip":"fe80::1","version":"3.5"})",
       {"a", make_address("fe80::1"), TuyaVersion::V35, std::nullopt, "3.5"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TuyaBroadcast::Parse(c.json, kSender), c.device) << c.json;
  }
}

TEST(TuyaBroadcastTest, TheRequestIsOneLineOfJsonUnderTheBroadcastKey) {
  const Bytes nonce(12, 5);
  const Bytes request = TuyaBroadcast::Request(make_address_v4("192.168.1.40"), nonce);
  const TuyaFrame frame =
      TuyaFrameCodec::Unpack(request, ByteView(TuyaBroadcast::Key().data(), 16), false);
  EXPECT_EQ(frame.Sequence, 0u);
  EXPECT_EQ(frame.Command, 37u);
  EXPECT_EQ(AsText(frame.Payload), R"({"from": "app", "ip": "192.168.1.40"})");
  EXPECT_EQ(test::ToHex(ByteView(request).subspan(18, 12)), test::ToHex(nonce));
}

TEST(TuyaNetworkTest, BroadcastAddressesAndSubnets) {
  struct Case {
    std::string address;
    std::optional<std::string> mask;
    std::string broadcast;
  };
  for (const Case& c :
       {Case{"10.1.2.3", std::nullopt, "10.1.2.255"}, Case{"10.1.2.3", "0.0.0.0", "10.1.2.255"},
        Case{"10.1.2.3", "255.255.0.0", "10.1.255.255"},
        Case{"192.168.7.9", "255.255.255.252", "192.168.7.11"}}) {
    std::optional<boost::asio::ip::address_v4> mask;
    if (c.mask) mask = make_address_v4(*c.mask);
    EXPECT_EQ(TuyaNetwork::Broadcast(make_address_v4(c.address), mask).to_string(), c.broadcast);
  }
  for (const TuyaInterface& i : TuyaNetwork::LocalInterfaces()) {
    EXPECT_FALSE(i.Address.is_loopback());
  }
}

class TraceLines final : public core::ITraceListener {
 public:
  void Write(std::string_view) override {}
  void WriteLine(std::string_view text) override {
    std::lock_guard lock(mu_);
    lines_.emplace_back(text);
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class UdpTuyaDiscoveryTest : public ::testing::Test {
 protected:
  UdpTuyaDiscoveryTest() { core::Trace::AddListener(trace_); }
  ~UdpTuyaDiscoveryTest() override { core::Trace::RemoveListener(trace_); }

  std::future<std::vector<TuyaDiscoveredDevice>> Discover(core::CancellationToken token = {}) {
    return core::Spawn(rt_.GetExecutor(), discovery_.DiscoverAsync(6s, token),
                       boost::asio::use_future);
  }
  // The first request arrives once every port is bound.
  void WaitUntilListening() { ASSERT_TRUE(broadcaster_.WaitForRequests(1)); }
  void EndWindow() {
    ASSERT_TRUE(clock_.WaitForTimers(2));  // the window and the request pause
    clock_.Advance(6s);
  }
  template <class T>
  static T Get(std::future<T>& f) {
    if (f.wait_for(10s) != std::future_status::ready) throw std::runtime_error("still listening");
    return f.get();
  }

  core::Runtime rt_{2};
  testing::VirtualClock clock_;
  FakeTuyaBroadcaster broadcaster_{"127.0.0.71"};
  UdpTuyaDiscovery discovery_{clock_, [] {
                                return std::vector<TuyaInterface>{
                                    {make_address_v4("127.0.0.1"), make_address_v4("127.0.0.71")}};
                              }};
  std::shared_ptr<TraceLines> trace_ = std::make_shared<TraceLines>();
};

TEST_F(UdpTuyaDiscoveryTest, HearsEveryPortAndKeepsTheLastBroadcastInFirstHeardOrder) {
  auto result = Discover();
  WaitUntilListening();
  // One port keeps its datagrams in order; across ports nothing orders them.
  broadcaster_.Send({Form::Plain55AA, R"({"gwId":"one","version":"3.1"})"}, 6667);
  broadcaster_.Send({Form::Encrypted55AA, R"({"gwId":"two","ip":"10.0.0.2","version":"3.3"})"},
                    6667);
  broadcaster_.Send({Form::Encrypted55AA, R"({"gwId":"one","version":" 3.4 "})"}, 6667);
  broadcaster_.Send({Form::Frame6699, R"({"gwId":"three","version":"3.5"})"}, 7000);
  broadcaster_.Send({Form::Bare, R"({"gwId":"four"})"}, 6666);
  broadcaster_.SendRaw({0xde, 0xad}, 6666);
  EndWindow();
  std::vector<TuyaDiscoveredDevice> devices = Get(result);
  const auto from = make_address("127.0.0.71");
  ASSERT_EQ(devices.size(), 4u);
  const auto one =
      std::find_if(devices.begin(), devices.end(), [](auto& d) { return d.DevId == "one"; });
  const auto two =
      std::find_if(devices.begin(), devices.end(), [](auto& d) { return d.DevId == "two"; });
  ASSERT_LT(one, two);
  EXPECT_EQ(*one, (TuyaDiscoveredDevice{"one", from, TuyaVersion::V34, std::nullopt, " 3.4 "}));
  EXPECT_EQ(*two, (TuyaDiscoveredDevice{"two", make_address("10.0.0.2"), TuyaVersion::V33,
                                        std::nullopt, "3.3"}));
  std::vector<std::string> ids;
  for (const auto& d : devices) ids.push_back(d.DevId);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"four", "one", "three", "two"}));
}

TEST_F(UdpTuyaDiscoveryTest, RequestsGoToEachInterfaceEveryTwoSecondsAndAreAnswered) {
  broadcaster_.AnswerRequestsWith(
      FakeTuyaBroadcaster::Datagram{Form::Frame6699, R"({"gwId":"new","version":"3.5"})"});
  auto result = Discover();
  WaitUntilListening();
  EXPECT_EQ(broadcaster_.Requests()[0], R"({"from": "app", "ip": "127.0.0.1"})");
  ASSERT_TRUE(clock_.WaitForTimers(2));
  clock_.Advance(2s);
  ASSERT_TRUE(broadcaster_.WaitForRequests(2));
  EndWindow();
  const auto devices = Get(result);
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].DevId, "new");
}

TEST_F(UdpTuyaDiscoveryTest, AnOccupiedPortIsLoggedAndLeftOut) {
  boost::asio::io_context io;
  boost::asio::ip::udp::socket holder(io, boost::asio::ip::udp::v4());
  holder.bind({boost::asio::ip::address_v4::any(), 6667});  // no address reuse: exclusive
  auto result = Discover();
  WaitUntilListening();
  broadcaster_.Send({Form::Encrypted55AA, R"({"gwId":"heard"})"}, 6666);
  EndWindow();
  const auto devices = Get(result);
  ASSERT_EQ(devices.size(), 1u);
  const auto lines = trace_->Lines();
  EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                         [](const std::string& l) {
                           return l.rfind("[Tuya] cannot listen on UDP 6667: ", 0) == 0;
                         }),
            lines.end());
}

TEST_F(UdpTuyaDiscoveryTest, CancellingRaisesInsteadOfAnsweringWithWhatWasHeard) {
  core::CancellationSource cancel;
  auto result = Discover(cancel.Token());
  WaitUntilListening();
  broadcaster_.Send({Form::Encrypted55AA, R"({"gwId":"heard"})"}, 6666);
  cancel.Cancel();
  ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(result.get(), core::OperationCanceled);
}

TEST(UdpTuyaDiscoveryNoInterfaceTest, WithoutInterfacesItOnlyListens) {
  core::Runtime rt(2);
  testing::VirtualClock clock;
  FakeTuyaBroadcaster broadcaster("127.0.0.72");
  UdpTuyaDiscovery discovery(clock, [] { return std::vector<TuyaInterface>{}; });
  auto result =
      core::Spawn(rt.GetExecutor(), discovery.DiscoverAsync(6s, {}), boost::asio::use_future);
  ASSERT_TRUE(clock.WaitForTimers(2));
  broadcaster.Send({Form::Encrypted55AA, R"({"gwId":"quiet"})"}, 6667);
  clock.Advance(6s);
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  const auto devices = result.get();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].DevId, "quiet");
  EXPECT_TRUE(broadcaster.Requests().empty());
}

}  // namespace
}  // namespace lumora::tuya
