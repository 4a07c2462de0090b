// Backend telemetry through the C interface, against the fake backend on loopback.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "testing/elgato/fake_elgato_light.h"
#include "testing/eventually.h"
#include "testing/native/native_scenario.h"
#include "testing/orvex/fake_orvex_backend.h"

namespace lumora::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

constexpr auto kWait = std::chrono::seconds(10);

// Keeps just the User-Agent and the headers that start with "Qf-", in the order they arrived.
// ElementsAre on the result therefore checks the order as well, and one extra Qf- header is enough
// to fail it. The comparison is case-sensitive.
std::vector<std::string> IdentityOf(const RecordedRequest& request) {
  std::vector<std::string> out;
  for (const auto& [name, value] : request.headers) {
    if (name == "User-Agent" || name.rfind("Qf-", 0) == 0) out.push_back(name + ": " + value);
  }
  return out;
}

// Log lines may turn up after the call that causes them, so the query is repeated until its reply
// no longer holds "total":0. A total of 10 is not mistaken for zero, because its first digit
// follows the colon directly.
bool LogHas(NativeBinding& lib, const std::string& text) {
  return Eventually([&] {
    return Take(lib, lib.lm_logs_query(text.c_str(), 0)).find("\"total\":0") == std::string::npos;
  });
}

// The steps share one backend whose requests add up, so the numbers given to WaitForRequests are
// running totals: two check-ins make 2, the screen view 3 and the forced check-in 4. A step put in
// between shifts every later count and index.
TEST(NativeOrvex, CheckinScreenViewsAndConsent) {
  RunScenario({}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeOrvexBackend backend("127.0.0.43");
    // Has to come before anything is sent, since a scenario starts with the server set to a closed
    // loopback port.
    lib.lm_setting_set_string("Orvex_Server", backend.BaseUrl().c_str());
    lib.lm_setting_set_bool("Privacy_Analytics", 1);

    // Neither call may send anything before the configure. The log shows it for the check-in, and
    // the count of exactly one request after the next check-in shows it for both.
    lib.lm_orvex_checkin(0);
    lib.lm_orvex_screen_view("settings");
    EXPECT_TRUE(LogHas(lib, "Check-in skipped: lm_orvex_configure() has not been called."));

    lib.lm_orvex_configure(3, "de", "Debian 12", "ThinkPad X1", "21HM", "X64");
    lib.lm_orvex_checkin(0);
    ASSERT_TRUE(backend.WaitForRequests(1, kWait));
    // Read once the first check-in has arrived, then compared with the header it carried and with
    // the setting after the second configure.
    const std::string instance = Take(lib, lib.lm_setting_get_string("Orvex_AppInstanceUID", ""));
    ASSERT_THAT(backend.Requests(), SizeIs(1));
    {
      const RecordedRequest r = backend.Requests()[0];
      EXPECT_EQ(r.method, "POST");
      EXPECT_EQ(r.target, "/orvex/app_session");
      EXPECT_THAT(IdentityOf(r),
                  ElementsAre("User-Agent: lumora-2.0.0-1-3", "Qf-Instance: " + instance,
                              "Qf-Language: de", "Qf-Consent: 1"));
      // The whole body has to match, so key order and the lack of spaces count too. The fraction
      // of a second is optional, has one to seven digits and may not end in zero: .5 and .1234567
      // pass, .50 and .0 do not. Error reporting stays false because only analytics was switched
      // on.
      static const std::regex kBody(
          R"(\{"instance_payload":\{"device_model":"ThinkPad X1","device_arch":"X64",)"
          R"("os_version":"Debian 12","device_model_id":"21HM"\},"consent_payload":\{)"
          R"("allow_usage_reporting":true,"allow_error_reporting":false,"date_submitted":)"
          R"("\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{0,6}[1-9])?Z"\}\})");
      EXPECT_TRUE(std::regex_match(r.body, kBody)) << r.body;
      // 36 is the length of a UUID as text: 32 hex digits and 4 hyphens.
      EXPECT_EQ(instance.size(), 36u) << instance;
    }

    // A second configure keeps the instance; a blank language keeps the earlier one.
    lib.lm_orvex_configure(3, " ", "Debian 12", "ThinkPad X1", "21HM", "X64");
    lib.lm_orvex_checkin(0);
    ASSERT_TRUE(backend.WaitForRequests(2, kWait));
    EXPECT_THAT(IdentityOf(backend.Requests()[1]),
                ElementsAre("User-Agent: lumora-2.0.0-1-3", "Qf-Instance: " + instance,
                            "Qf-Language: de", "Qf-Consent: 1"));
    EXPECT_EQ(Take(lib, lib.lm_setting_get_string("Orvex_AppInstanceUID", "")), instance);

    // The empty and the null name go first, so if either produced an event, it would be counted
    // ahead of or beside the one for "settings". One event and a third request mean both were
    // dropped.
    lib.lm_orvex_screen_view("");
    lib.lm_orvex_screen_view(nullptr);
    lib.lm_orvex_screen_view("settings");
    ASSERT_TRUE(backend.WaitForRequests(3, kWait));
    const auto events = backend.RequestsTo("/orvex/app_events");
    ASSERT_THAT(events, SizeIs(1));
    EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"screen.viewed\""));
    // The two closing braces are part of the text searched for, which makes uid the last field of
    // the data.
    EXPECT_THAT(events[0].body, HasSubstr("\"data\":{\"uid\":\"settings\"}}"));

    lib.lm_setting_set_bool("Privacy_Analytics", 0);
    lib.lm_orvex_consent_changed();
    lib.lm_orvex_checkin(0);
    // Waiting for this line makes sure the unforced check-in has been turned down before the
    // forced one is asked for.
    EXPECT_TRUE(LogHas(lib, "Check-in skipped: analytics consent is off."));
    lib.lm_orvex_screen_view("settings");
    // With 1 the check-in goes out although consent is off, and it is what tells the backend of
    // the withdrawal: both the body and the header carry the new answer.
    lib.lm_orvex_checkin(1);
    ASSERT_TRUE(backend.WaitForRequests(4, kWait));
    const RecordedRequest forced = backend.Requests()[3];
    EXPECT_EQ(forced.target, "/orvex/app_session");
    EXPECT_THAT(forced.body, HasSubstr("\"allow_usage_reporting\":false"));
    EXPECT_EQ(forced.Header("Qf-Consent"), "0");
    // Still the single event from before the withdrawal; the screen view made without consent was
    // dropped, not held back.
    EXPECT_THAT(backend.RequestsTo("/orvex/app_events"), SizeIs(1));
    EXPECT_EQ(backend.Requests().size(), 4u);
  });
}

// Follows one brightness change from the light to the backend: the write reaches the fake light at
// once, while the usage it causes is held until shutdown and sent then as a count per control and
// source.
TEST(NativeOrvex, ABrightnessWriteGoesOutAsOneSessionEventAtShutdown) {
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeOrvexBackend backend("127.0.0.43");
    FakeElgatoLight fake("127.0.0.24");
    lib.lm_setting_set_string("Orvex_Server", backend.BaseUrl().c_str());
    lib.lm_setting_set_bool("Privacy_Analytics", 1);
    lib.lm_orvex_configure(3, "de", "Debian 12", "ThinkPad X1", "21HM", "X64");

    const FakeElgatoLight::Info info = fake.GetInfo();
    // The test takes the place of the network browser: one pass of begin, add and end hands the
    // engine the fake's name, address and port, and the start comes after it.
    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    lib.lm_elgato_browse_add(info.display_name.c_str(), fake.Address().c_str(), fake.Port());
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    // With exactly one light present, handle 0 in the write below can only be the fake.
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == 1; }));
    lib.lm_light_set_double(0, 22, 60.0);  // brightness
    // The write must have arrived at the light before the next check, or an empty event list would
    // prove nothing.
    ASSERT_TRUE(fake.WaitForPuts(1, kWait));
    EXPECT_THAT(backend.RequestsTo("/orvex/app_events"), SizeIs(0)) << "nothing is due before";

    EXPECT_EQ(lib.lm_shutdown(), 1);
    // Read without waiting, so the event has to be delivered before lm_shutdown returns.
    const auto events = backend.RequestsTo("/orvex/app_events");
    ASSERT_THAT(events, SizeIs(1));
    EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"lights.session\""));
    EXPECT_THAT(events[0].body,
                HasSubstr(R"("changes":[{"control":"brightness","source":"ui","count":1}])"));
    // Covers every request the backend received, not just the event, since a check-in must not
    // carry these texts either.
    for (const auto& r : backend.Requests()) {
      for (const std::string& secret :
           {info.serial_number, info.display_name, fake.Address(), std::string("HomeNet")}) {
        EXPECT_THAT(r.body, Not(HasSubstr(secret))) << r.target;
      }
    }
  });
}

TEST(NativeOrvex, AUsbOnlyLightGivesTheNoticeAndOneSightingWithoutWhatIdentifiesIt) {
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeOrvexBackend backend("127.0.0.43");
    FakeElgatoLight fake("127.0.0.25");
    // The identity is read, altered and put back before the fake is announced, so the engine meets
    // only the altered one.
    FakeElgatoLight::Info info = fake.GetInfo();
    info.hardware_board_type = 214;
    info.product_name = "Elgato Key Light Air MK.2";
    fake.SetInfo(info);
    lib.lm_setting_set_string("Orvex_Server", backend.BaseUrl().c_str());
    lib.lm_setting_set_bool("Privacy_Analytics", 1);
    lib.lm_orvex_configure(3, "de", "Debian 12", "ThinkPad X1", "21HM", "X64");
    // Empty before the browse, so the title found later comes from this fake.
    EXPECT_EQ(Take(lib, lib.lm_usb_only_notice_title()), "");

    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    lib.lm_elgato_browse_add(info.display_name.c_str(), fake.Address().c_str(), fake.Port());
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    // Declared outside the lambda so that the checks below see the very text that ended the wait.
    std::string title;
    ASSERT_TRUE(Eventually([&] {
      title = Take(lib, lib.lm_usb_only_notice_title());
      return !title.empty();
    }));
    EXPECT_THAT(title, HasSubstr("Key Light Air MK.2"));
    EXPECT_THAT(title, ::testing::EndsWith(" found on Wi-Fi"));
    // Checked after the notice has appeared, when the engine has already judged the light; any
    // earlier, a count of 0 would hold for a light not yet looked at.
    EXPECT_EQ(lib.lm_light_count(), 0) << "a USB-only light is never added";

    EXPECT_EQ(lib.lm_shutdown(), 1);
    const auto events = backend.RequestsTo("/orvex/app_events");
    // The light was seen but never changed, so the sighting is the only event due at shutdown.
    ASSERT_THAT(events, SizeIs(1)) << "no session usage without changes";
    EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"lights.sightings\""));
    EXPECT_THAT(events[0].body, HasSubstr(R"("kind":"unsupported")"));
    EXPECT_THAT(events[0].body, HasSubstr(R"("payload":{"format":"elgato.accessory")"));
    for (const std::string& secret :
         {info.serial_number, info.display_name, fake.Address(), std::string("HomeNet")}) {
      EXPECT_THAT(events[0].body, Not(HasSubstr(secret)));
    }
    lib.lm_usb_only_notice_dismiss();
    EXPECT_EQ(Take(lib, lib.lm_usb_only_notice_title()), "");
  });
}

// Unlike the USB-only light, this one is added and can be used. Only its report is affected: a
// product name with an address in it is sent as null as a whole, not with the address cut out.
TEST(NativeOrvex, ALightWhoseProductNameHoldsAnAddressIsLimitedAndItsSightingHasNoName) {
  RunScenario({{"LUMORA_ELGATO_TEST_INTERVAL_MS", "50"}}, [](ScenarioContext& c) {
    auto& lib = c.lib;
    FakeOrvexBackend backend("127.0.0.43");
    FakeElgatoLight fake("127.0.0.26");
    FakeElgatoLight::Info info = fake.GetInfo();
    info.product_name = "Elgato Lamp 10.0.0.7";
    fake.SetInfo(info);
    lib.lm_setting_set_string("Orvex_Server", backend.BaseUrl().c_str());
    lib.lm_setting_set_bool("Privacy_Analytics", 1);
    lib.lm_orvex_configure(3, "de", "Debian 12", "ThinkPad X1", "21HM", "X64");

    lib.lm_elgato_use_native_browser();
    lib.lm_elgato_browse_begin();
    lib.lm_elgato_browse_add(info.display_name.c_str(), fake.Address().c_str(), fake.Port());
    lib.lm_elgato_browse_end();
    lib.lm_start_elgato();
    ASSERT_TRUE(Eventually([&] { return lib.lm_light_count() == 1; }));

    EXPECT_EQ(lib.lm_shutdown(), 1);
    const auto events = backend.RequestsTo("/orvex/app_events");
    ASSERT_THAT(events, SizeIs(1));
    EXPECT_THAT(events[0].body, HasSubstr("\"type\":\"lights.sightings\""));
    EXPECT_THAT(events[0].body, HasSubstr(R"("kind":"limited")"));
    EXPECT_THAT(events[0].body,
                HasSubstr(R"("payload":{"format":"elgato.accessory","product_name":null,)"));
    for (const std::string& secret : {std::string("10.0.0.7"), info.serial_number,
                                      info.display_name, fake.Address(), std::string("HomeNet")}) {
      EXPECT_THAT(events[0].body, Not(HasSubstr(secret)));
    }
  });
}

// Guards the other scenarios: one that sets no server of its own must not reach a backend outside
// this computer.
TEST(NativeOrvex, ScenariosPointTheBackendAtAClosedLoopbackPort) {
  RunScenario({}, [](ScenarioContext& c) {
    const std::string server = Take(c.lib, c.lib.lm_setting_get_string("Orvex_Server", ""));
    EXPECT_THAT(server, ::testing::StartsWith("http://127.0.0.1:"));
    EXPECT_THAT(server, Not(HasSubstr("kivo")));
  });
}

}  // namespace
}  // namespace lumora::testing
