#include "engine/lights/amaran/sidus_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/runtime/runtime.h"
#include "engine/net/http/curl_http_client.h"
#include "testing/recording_sightings.h"
#include "testing/sidus/fake_sidus_cloud.h"

namespace lumora::amaran {
namespace {

using namespace std::chrono_literals;
using testing::FakeSidusAnswer;
using testing::FakeSidusCloud;
using testing::FakeSidusFixture;
using testing::FakeSidusMesh;
using testing::SidusCall;

constexpr char kKey[] = "00112233445566778899aabbccddeeff";

struct Outcome {
  std::string kind;  // "auth", "sidus", "status", "other" or "ok"
  std::string message;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << o.kind << ": " << o.message;
}

class SidusClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<http::IHttpClient> Http() {
    return std::make_shared<http::CurlHttpClient>(http::HttpClientOptions{
        .timeout = 5s, .extra_trust_anchor_pem = fake_.Certificate().certificate_pem});
  }
  SidusHosts Hosts() { return SidusHosts(*SidusHosts::Parse(fake_.HostsSetting())); }
  SidusLoginClient Login() { return SidusLoginClient(Http(), Hosts()); }
  SidusClient Pack() { return SidusClient(Http(), Hosts(), sightings_); }

  template <class T>
  T Block(core::Task<T> task) {
    return core::BlockOn(runtime_.GetExecutor(), std::move(task));
  }

  SidusCredentials SignIn(SidusRegion region = SidusRegion::UnitedStates) {
    return Block(Login().LoginAsync("ada@example.com", "secret pw", region, "US", "uid-1"));
  }

  Outcome Try(const std::function<void()>& call) {
    try {
      call();
      return {"ok", ""};
    } catch (const SidusAuthException& e) {
      return {"auth", e.what()};
    } catch (const SidusException& e) {
      return {"sidus", e.what()};
    } catch (const SidusStatusError& e) {
      return {"status", e.what()};
    } catch (const std::exception& e) {
      return {"other", e.what()};
    }
  }

  // The names of the headers the fake saw, leaving out those the transport adds itself.
  static std::vector<std::string> OwnHeaders(const testing::RecordedRequest& r) {
    std::vector<std::string> out;
    for (const auto& [name, value] : r.headers) {
      if (name == "Host" || name == "Accept" || name == "Content-Length" || name == "User-Agent" ||
          name == "Expect" || name == "Accept-Encoding") {
        continue;
      }
      out.push_back(name);
    }
    return out;
  }

  core::Runtime runtime_{2};
  FakeSidusCloud fake_;
  std::shared_ptr<testing::RecordingSightings> sightings_ =
      std::make_shared<testing::RecordingSightings>();
};

TEST_F(SidusClientTest, SignInBodiesAreWrittenByteForByte) {
  struct Case {
    std::string name;
    std::string password;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"  ada@example.com \t", "p w ",
       R"({"email":"ada@example.com","password":"p w ","device_uid":"uid-1","area":"DE"})"},
      {" +49 170 1234567 ", "x",
       // The writer escapes "+" as the cloud's own clients do.
       R"({"phone_number":"\u002B49 170 1234567","password":"x","device_uid":"uid-1","area":"DE"})"},
      {"", "", R"({"phone_number":"","password":"","device_uid":"uid-1","area":"DE"})"},
  };
  for (const Case& c : cases) {
    fake_.ClearRequests();
    const SidusCredentials credentials =
        Block(Login().LoginAsync(c.name, c.password, SidusRegion::Europe, "DE", "uid-1"));
    EXPECT_EQ(credentials.Token, fake_.LastToken());
    EXPECT_EQ(credentials.Region, SidusRegion::Europe);
    const auto requests = fake_.Requests(1);
    ASSERT_EQ(requests.size(), 1u) << c.name;
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/uc/user/login");
    EXPECT_EQ(requests[0].body, c.body);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(requests[0].Header("token"), std::nullopt);
    EXPECT_THAT(OwnHeaders(requests[0]),
                ::testing::ElementsAre("platform", "product_version", "device_language",
                                       "request_source", "Content-Type"));
  }
}

TEST_F(SidusClientTest, SessionRequestsSendTheTokenFirstThenTheCommonHeaders) {
  const SidusCredentials credentials = SignIn();
  Block(Login().RefreshAsync(credentials));
  Block(Pack().FetchAccountAsync(SidusCredentials{.Token = fake_.LastToken()}));
  const auto requests = fake_.Requests(0);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].target, "/uc/user/refreshToken");
  EXPECT_EQ(requests[2].target, std::string(SidusClient::kPackPath));
  for (std::size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].body, "");
    EXPECT_THAT(OwnHeaders(requests[i]),
                ::testing::ElementsAre("token", "platform", "product_version", "device_language",
                                       "request_source"));
    EXPECT_EQ(requests[i].Header("platform"), "6");
    EXPECT_EQ(requests[i].Header("product_version"), "1.0.41");
    EXPECT_EQ(requests[i].Header("device_language"), "en");
    EXPECT_EQ(requests[i].Header("request_source"), "4");
  }
  EXPECT_EQ(requests[1].Header("token"), credentials.Token);
}

TEST_F(SidusClientTest, EveryFailureOfTheTableHasItsTypeAndText) {
  struct Case {
    SidusCall call;
    FakeSidusAnswer answer;
    Outcome expected;
  };
  const std::vector<Case> cases = {
      {SidusCall::kLogin,
       {.status = 401, .reason = "Unauthorized"},
       {"auth", "amaran rejected the sign-in. Check your email and password."}},
      {SidusCall::kLogin,
       {.status = 403, .reason = "Forbidden"},
       {"auth", "amaran rejected the sign-in. Check your email and password."}},
      {SidusCall::kLogin,
       {.status = 500, .reason = "Internal Server Error"},
       {"status", "Response status code does not indicate success: 500 (Internal Server Error)."}},
      {SidusCall::kLogin,
       {.null_body = true},
       {"sidus", "amaran returned an empty login response."}},
      {SidusCall::kLogin,
       {.code = 40001, .msg = "wrong password"},
       {"auth", "amaran sign-in failed: wrong password (code 40001)."}},
      {SidusCall::kLogin,
       {.code = 40001, .msg = std::nullopt},
       {"auth", "amaran sign-in failed:  (code 40001)."}},
      {SidusCall::kLogin,
       {.no_token = true},
       {"sidus", "amaran sign-in succeeded but returned no token."}},
      {SidusCall::kLogin,
       {.null_data = true},
       {"sidus", "amaran sign-in succeeded but returned no token."}},
      {SidusCall::kRefresh,
       {.status = 401, .reason = "Unauthorized"},
       {"auth", "amaran could not refresh the session. Sign in again."}},
      {SidusCall::kRefresh,
       {.status = 403, .reason = "Forbidden"},
       {"auth", "amaran could not refresh the session. Sign in again."}},
      {SidusCall::kRefresh,
       {.status = 500, .reason = "Oops"},
       {"status", "Response status code does not indicate success: 500 (Oops)."}},
      {SidusCall::kRefresh,
       {.null_body = true},
       {"auth", "amaran refresh returned no usable token (code ). Sign in again."}},
      {SidusCall::kRefresh,
       {.code = 41000, .msg = "expired"},
       {"auth", "amaran refresh returned no usable token (code 41000). Sign in again."}},
      {SidusCall::kRefresh,
       {.no_token = true},
       {"auth", "amaran refresh returned no usable token (code 20000). Sign in again."}},
      {SidusCall::kPack,
       {.status = 403, .reason = "Forbidden"},
       {"auth", "amaran rejected the session (403). Sign in again."}},
      {SidusCall::kPack,
       {.status = 401, .reason = "Unauthorized"},
       {"auth", "amaran rejected the session (401). Sign in again."}},
      {SidusCall::kPack,
       {.status = 500, .reason = "Internal Server Error"},
       {"status", "Response status code does not indicate success: 500 (Internal Server Error)."}},
      {SidusCall::kPack, {.null_body = true}, {"sidus", "amaran returned an empty response."}},
      {SidusCall::kPack,
       {.code = 30002, .msg = "busy"},
       {"sidus", "Couldn't load amaran lights (busy, code 30002)."}},
  };
  for (const Case& c : cases) {
    fake_.SetAnswer(SidusCall::kLogin, {});
    const SidusCredentials session = SignIn();
    fake_.SetAnswer(c.call, c.answer);
    const Outcome outcome = Try([&] {
      switch (c.call) {
        case SidusCall::kLogin:
          SignIn();
          break;
        case SidusCall::kRefresh:
          Block(Login().RefreshAsync(session));
          break;
        case SidusCall::kPack:
          Block(Pack().FetchAccountAsync(session));
          break;
      }
    });
    EXPECT_EQ(outcome, c.expected) << static_cast<int>(c.call);
    EXPECT_EQ(outcome.message.find("secret pw"), std::string::npos);
    EXPECT_EQ(outcome.message.find(session.Token), std::string::npos);
    fake_.SetAnswer(c.call, {});
  }
}

TEST_F(SidusClientTest, ACodeSentAsTextAndUpperCaseNamesAreRead) {
  fake_.SetAccount({{"m1", kKey, kKey}}, {{.mesh_uuid = "m1",
                                           .node_address = 5,
                                           .mac_address = "a4:c1:38:00:ee:01",
                                           .code = "AB001",
                                           .name = "Desk",
                                           .device_key = kKey}});
  fake_.SetExpiry(1900000000);
  const FakeSidusAnswer odd{.code_as_string = true, .upper_case_names = true};
  fake_.SetAnswer(SidusCall::kLogin, odd);
  fake_.SetAnswer(SidusCall::kRefresh, odd);
  fake_.SetAnswer(SidusCall::kPack, odd);
  const SidusCredentials first = SignIn();
  EXPECT_EQ(first.ExpiresAtUnix, 1900000000);
  const SidusCredentials renewed = Block(Login().RefreshAsync(first));
  EXPECT_NE(renewed.Token, first.Token);
  const SidusAccount account = Block(Pack().FetchAccountAsync(renewed));
  ASSERT_EQ(account.Lights.size(), 1u);
  EXPECT_EQ(account.Lights[0].Id, "amaran-A4C13800EE01");
  EXPECT_EQ(account.Lights[0].Unicast, 5);
  EXPECT_EQ(account.Lights[0].Name, "Desk");
}

TEST_F(SidusClientTest, TheExpiryIsKeptUnlessItIsZero) {
  const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> cases = {
      {0, std::nullopt}, {-5, -5}, {1700000000, 1700000000}};
  for (const auto& [sent, kept] : cases) {
    fake_.SetExpiry(sent);
    const SidusCredentials credentials = SignIn();
    EXPECT_EQ(credentials.ExpiresAtUnix, kept) << sent;
    EXPECT_EQ(Block(Login().RefreshAsync(credentials)).ExpiresAtUnix, kept) << sent;
  }
}

TEST_F(SidusClientTest, EachRegionHasItsHostAndAnUnknownRegionIsTheUnitedStates) {
  const std::vector<std::pair<int, std::size_t>> cases = {{0, 0}, {1, 1}, {2, 2},
                                                          {3, 3}, {7, 0}, {-1, 0}};
  for (const auto& [region, host] : cases) {
    fake_.ClearRequests();
    const SidusCredentials credentials = SignIn(static_cast<SidusRegion>(region));
    Block(Pack().FetchAccountAsync(credentials));
    EXPECT_EQ(fake_.Requests(host).size(), 2u) << region;
    EXPECT_EQ(fake_.TotalRequests(), 2u) << region;
  }
}

TEST_F(SidusClientTest, APackWithoutDataIsAnAccountWithoutLights) {
  const SidusCredentials credentials = SignIn();
  fake_.SetAnswer(SidusCall::kPack, {.null_data = true});
  EXPECT_TRUE(Block(Pack().FetchAccountAsync(credentials)).Lights.empty());
}

TEST_F(SidusClientTest, ADashedAddressFailsTheWholeFetch) {
  fake_.SetAccount({{"m1", kKey, kKey}},
                   {{.mesh_uuid = "m1", .mac_address = "a4-c1-38-00-ee-01", .device_key = kKey}});
  const SidusCredentials credentials = SignIn();
  EXPECT_EQ(Try([&] { Block(Pack().FetchAccountAsync(credentials)); }).kind, "other");
}

TEST_F(SidusClientTest, WithoutHostsNothingIsSentAndSignInIsUnavailable) {
  SidusLoginClient login(Http(), SidusHosts());
  EXPECT_EQ(Try([&] { Block(login.LoginAsync("a@b", "p", SidusRegion::Europe, "DE", "u")); }),
            (Outcome{"sidus", "amaran sign-in isn't available in this build."}));
  EXPECT_EQ(fake_.TotalRequests(), 0u);
}

TEST(SidusStatusErrorTest, AnEmptyOrBlankReasonPhraseIsLeftOut) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "Response status code does not indicate success: 502."},
      {" \t", "Response status code does not indicate success: 502."},
      {"Bad Gateway", "Response status code does not indicate success: 502 (Bad Gateway)."}};
  for (const auto& [reason, text] : cases) {
    EXPECT_EQ(SidusStatusError(502, reason).what(), text);
    EXPECT_EQ(SidusStatusError(502, reason).Status(), 502);
  }
}

TEST(SidusHostsTest, TheSettingNeedsExactlyFourHosts) {
  EXPECT_EQ(SidusHosts::Parse(" a:1 , b,c:3,d ").value(),
            (std::vector<std::string>{"a:1", "b", "c:3", "d"}));
  EXPECT_EQ(SidusHosts::Parse("a,b,c"), std::nullopt);
  EXPECT_EQ(SidusHosts::Parse("a,b,c,d,e"), std::nullopt);
  EXPECT_EQ(SidusHosts::Parse("a,,c,d"), std::nullopt);
  EXPECT_EQ(SidusHosts::Parse("https://a,b,c,d"), std::nullopt);
  EXPECT_EQ(SidusHosts(*SidusHosts::Parse("a,b:8,c,d")).BaseUrl(SidusRegion::Europe),
            "https://b:8");
}

}  // namespace
}  // namespace lumora::amaran
