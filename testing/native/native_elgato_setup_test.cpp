// Elgato Wi-Fi set-up and the Elgato USB start through the C interface: a real run in a network
// namespace the test makes (the fake light in set-up mode at the engine's gateway, announced by
// a small mDNS responder), a mock-pairing run, the refusals that need no light, and the USB start
// with none of this computer's HID devices listed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/discovery/mdns_test_packets.h"
#include "testing/elgato/fake_elgato_light.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"

namespace lumora::testing {
namespace {

using namespace std::chrono_literals;

std::atomic<int> changes{0};
void CountChange() { ++changes; }

constexpr char kLightAddress[] = "10.231.0.1";  // the light's own access point: the gateway
constexpr char kEngineAddress[] = "10.231.0.2";
constexpr char kBaseKey[] = "000102030405060708090a0b0c0d0e0f";

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// One namespace with a veth pair: the light's end holds the gateway address, the engine's end
// routes everything through it. Nothing touches the host's own interfaces.
class SetupNamespace {
 public:
  SetupNamespace()
      : name_("lumora-setup-" + std::to_string(::getpid())),
        a_("lmsa" + std::to_string(::getpid() % 100000)),
        b_("lmsb" + std::to_string(::getpid() % 100000)) {
    if (::geteuid() != 0 || !Shell("ip netns add " + name_)) return;
    created_ = true;
    const std::string in = "ip -n " + name_ + " ";
    ok_ = Shell(in + "link add " + a_ + " type veth peer name " + b_) &&
          Shell(in + "addr add " + kLightAddress + "/24 dev " + a_) &&
          Shell(in + "addr add " + kEngineAddress + "/24 dev " + b_) &&
          Shell(in + "link set lo up") && Shell(in + "link set " + a_ + " up") &&
          Shell(in + "link set " + b_ + " up") &&
          Shell(in + "route add default via " + kLightAddress + " dev " + b_);
  }
  ~SetupNamespace() {
    if (created_) Shell("ip netns del " + name_);
  }
  bool Ready() const { return ok_; }
  // Moves the calling thread, and every thread it starts from now on, into the namespace.
  bool Enter() const {
    const int fd = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
  }

 private:
  std::string name_, a_, b_;
  bool created_ = false;
  bool ok_ = false;
};

// Announces the light as "_elg._tcp.local" from the light's address, answering every packet it
// hears and once a quarter second besides. Stops with the object, and by itself after a minute.
class ElgatoResponder {
 public:
  ElgatoResponder(std::string instance, std::uint16_t port) {
    answer_ = lumora::net::mdns_test_packets::ServiceAnswer(
        "_elg._tcp.local", instance, "elgato-key-light.local", port, {10, 231, 0, 1});
    thread_ = std::thread([this] { Serve(); });
  }
  ~ElgatoResponder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void Serve() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in bind_to{};
    bind_to.sin_family = AF_INET;
    bind_to.sin_port = htons(5353);
    in_addr local{};
    ::inet_pton(AF_INET, kLightAddress, &local);
    ip_mreq join{};
    ::inet_pton(AF_INET, "224.0.0.251", &join.imr_multiaddr);
    join.imr_interface = local;
    timeval tick{0, 250'000};
    ::bind(fd, reinterpret_cast<sockaddr*>(&bind_to), sizeof bind_to);
    ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &local, sizeof local);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    sockaddr_in group = bind_to;
    group.sin_addr = join.imr_multiaddr;
    std::vector<std::uint8_t> buffer(9000);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      ::recv(fd, buffer.data(), buffer.size(), 0);
      ::sendto(fd, answer_.data(), answer_.size(), 0, reinterpret_cast<sockaddr*>(&group),
               sizeof group);
    }
    ::close(fd);
  }

  std::vector<std::uint8_t> answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// What the light does with the set-up body, under the key the engine documents for this base.
std::string Decrypt(const std::string& body, int board_type, int build_number) {
  unsigned char key[16];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<unsigned char>(i);
  key[0] ^= static_cast<unsigned char>(board_type >> 8);
  key[1] ^= static_cast<unsigned char>(board_type);
  key[2] ^= static_cast<unsigned char>(build_number >> 8);
  key[3] ^= static_cast<unsigned char>(build_number);
  const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_128_cbc(), nullptr, key, bytes);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  std::string plain(body.size() - 16, '\0');
  int n = 0;
  int last = 0;
  EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(plain.data()), &n, bytes + 16,
                    static_cast<int>(body.size() - 16));
  EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(plain.data()) + n, &last);
  EVP_CIPHER_CTX_free(ctx);
  plain.resize(static_cast<std::size_t>(n + last));
  return plain;
}

// The real set-up, in the namespace: found, provisioned, joined and added; or refused without a
// key, before anything is sent.
void RunInNamespace(bool with_key) {
  SetupNamespace ns;
  if (!ns.Ready()) {
    GTEST_SKIP() << "cannot create a network namespace here (needs root and iproute2); the real "
                    "set-up is not exercised";
  }
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [&](ScenarioContext& c) {
    ASSERT_TRUE(ns.Enter());
    NativeBinding& lib = c.lib;
    FakeElgatoLight light(kLightAddress);
    light.EnterSetupMode("4F2A");
    const FakeElgatoLight::Info info = light.GetInfo();
    ElgatoResponder responder("Elgato Key Light Air 4F2A", light.Port());
    if (with_key) lib.lm_setting_set_string("ElgatoSetup_BaseKey", kBaseKey);

    lib.lm_elgato_setup_search();
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 2; }, 20s))
        << "state " << lib.lm_elgato_setup_state() << ": "
        << Take(lib, lib.lm_elgato_setup_message());
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()), info.product_name);
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "Elgato Key Light Air 4F2A");

    lib.lm_elgato_setup_provision("HomeNet", "secret");
    if (!with_key) {
      ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 6; }, 10s));
      EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()),
                "This light's Wi-Fi set-up key isn't configured, so Lumora can't send it the "
                "network details.");
      EXPECT_TRUE(light.Puts().empty()) << "nothing is sent without the key";
      return;
    }
    ASSERT_TRUE(Eventually([&] { return light.Puts().size() == 1; }, 10s));
    const RecordedRequest put = light.Puts().front();
    EXPECT_EQ(put.target, "/elgato/wifi-info");
    ASSERT_EQ(put.body.size(), 16u + 64u);
    std::string json = R"({"ssid":"HomeNet","passphrase":"secret","securityType":2})";
    json.resize(64, '\0');
    EXPECT_EQ(Decrypt(put.body, *info.hardware_board_type, info.firmware_build_number), json);

    // The light "joins" the home network: it answers with the home network's name from now on.
    FakeElgatoLight::Info joined = info;
    joined.ssid = "HomeNet";
    light.SetInfo(joined);
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 5; }, 30s))
        << "state " << lib.lm_elgato_setup_state() << ": "
        << Take(lib, lib.lm_elgato_setup_message());
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()), "Elgato Key Light Air 4F2A");
    EXPECT_EQ(lib.lm_light_count(), 1);
  });
}

TEST(NativeElgatoSetup, ALightInSetupModeIsFoundProvisionedAndAddedInANamespace) {
  RunInNamespace(true);
}

TEST(NativeElgatoSetup, WithoutTheBaseKeyNothingIsSentToTheLight) { RunInNamespace(false); }

TEST(NativeElgatoSetup, AMockRunGoesFromSearchToAnAddedLight) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_elgato_setup_set_callback(&CountChange);
    EXPECT_EQ(lib.lm_elgato_setup_state(), 0);
    lib.lm_mock_pairing_set(1);
    const int lights = lib.lm_light_count();
    lib.lm_elgato_setup_search();
    EXPECT_EQ(lib.lm_elgato_setup_state(), 1) << "the search starts before the call returns";
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 2; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()), "Elgato Key Light Neo");
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "Elgato Key Light Neo A82F");
    lib.lm_elgato_setup_provision("Home", "secret");
    ASSERT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 5; }, 10s));
    EXPECT_EQ(lib.lm_light_count(), lights + 1);
    EXPECT_GE(changes.load(), 5) << "one notice per state";
    // The found light was used up; the set-up network's name stays readable.
    lib.lm_elgato_setup_provision("Home", "secret");
    EXPECT_TRUE(Eventually([&] { return lib.lm_elgato_setup_state() == 6; }, 10s));
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()),
              "No light in setup mode has been found yet.");
    lib.lm_elgato_setup_cancel();
    EXPECT_EQ(lib.lm_elgato_setup_state(), 0);
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "Elgato Key Light Neo A82F");
  });
}

TEST(NativeElgatoSetup, ProvisioningBeforeASearchContactsNothing) {
  RunScenario({{"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}}, [](ScenarioContext& c) {
    NativeBinding& lib = c.lib;
    lib.lm_elgato_setup_provision("Home", "secret");
    EXPECT_EQ(lib.lm_elgato_setup_state(), 6);
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_message()),
              "No light in setup mode has been found yet.");
    EXPECT_EQ(Take(lib, lib.lm_elgato_setup_ssid()), "");
  });
}

TEST(NativeElgatoUsb, StartingTwiceWithNoDevicesAddsNothing) {
  RunScenario({{"LUMORA_ELGATO_USB_TEST_NO_HID", "1"}, {"LUMORA_UITEST_NO_REAL_LIGHTS", "1"}},
              [](ScenarioContext& c) {
                NativeBinding& lib = c.lib;
                const int lights = lib.lm_light_count();
                lib.lm_start_elgato_usb();
                lib.lm_start_elgato_usb();
                EXPECT_EQ(lib.lm_light_count(), lights);
                EXPECT_EQ(lib.lm_shutdown(), 1) << "its disposal fits the quit";
              });
}

}  // namespace
}  // namespace lumora::testing
