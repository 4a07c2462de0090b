/*
 * Drives a link through a real client against a fake light and checks replies, error texts, the
 * messages the light received and how often the device was opened. Device I/O runs on the bed's
 * pool, while the link's time limit runs on a clock that the tests advance by hand, so a request
 * to a silent light stays pending until it is cancelled or time is moved on. In the message lists
 * 4 is the status command and 3 a text request; a second 4 shows that the connection was reopened.
 */
#include "engine/lights/elgato/usb/elgato_usb_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/lights/elgato/elgato_light_writer.h"
#include "engine/lights/elgato/usb/elgato_usb_client.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"
#include "testing/eventually.h"
#include "testing/hid/elgato_usb_test_bed.h"

namespace lumora::elgato {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::Eventually;
using testing::FakeElgatoUsbLight;

constexpr char kPath[] = "/dev/hidraw7";

std::vector<int> Types(const std::vector<FakeElgatoUsbLight::Message>& messages) {
  std::vector<int> types;
  for (const auto& m : messages) types.push_back(m.type);
  return types;
}

// Gives "" when nothing was thrown, so a comparison with an expected message fails then too.
template <class F>
std::string FailureOf(F&& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

class ElgatoUsbLinkTest : public ::testing::Test {
 protected:
  ElgatoUsbLinkTest()
      : light_(bed_.devices->Plug(kPath, "BW00A1B2C3")),
        link_(HidElgatoUsbLink::Create(bed_.devices, kPath, bed_.Executor(), bed_.clock)),
        client_(std::make_shared<ElgatoUsbClient>(link_)) {}
  // Ends an exchange that is still blocked, for instance after a failed ASSERT with a silent
  // light, where the time limit would not fire by itself.
  ~ElgatoUsbLinkTest() override { link_->Dispose(); }

  LightState ReadState() { return bed_.Run(client_->GetStateAsync({})); }
  AccessoryInfo ReadInfo() { return *bed_.Run(client_->GetAccessoryInfoAsync({})); }

  // Declared first and so destroyed last: the link keeps a reference to the bed's clock.
  testing::ElgatoUsbTestBed bed_;
  std::shared_ptr<FakeElgatoUsbLight> light_;
  std::shared_ptr<HidElgatoUsbLink> link_;
  std::shared_ptr<ElgatoUsbClient> client_;
};

TEST_F(ElgatoUsbLinkTest, TheStatusCommandGoesBeforeTheFirstRequestOnly) {
  light_->SetState({.on = 1, .brightness = 33, .temperature = 250});
  const LightState state = ReadState();
  EXPECT_EQ(state, (LightState{.On = 1, .Brightness = 33, .Temperature = 250}));
  ReadInfo();
  const auto messages = light_->Messages();
  EXPECT_THAT(Types(messages), ElementsAre(4, 3, 3));
  EXPECT_EQ(messages[0].text, "");
  EXPECT_EQ(messages[1].text, "GET /elgato/lights ");
  EXPECT_EQ(messages[2].text, "GET /elgato/accessory-info ");
  EXPECT_EQ(bed_.devices->OpensAt(kPath), 1u);
}

TEST_F(ElgatoUsbLinkTest, ThirtyTwoNotificationsBeforeTheReplyAreRead) {
  // 32 notifications and the reply make 33 messages, exactly kMaxMessages.
  light_->SetScript({.notifications_before_reply = 32});
  EXPECT_EQ(ReadState().Brightness, 20);
}

TEST_F(ElgatoUsbLinkTest, ThirtyThreeNotificationsFailTheRequest) {
  ReadState();  // the status command is answered without notifications
  light_->SetScript({.notifications_before_reply = 33});
  EXPECT_EQ(FailureOf([&] { ReadState(); }), "Too many USB notifications arrived without a reply.");
}

TEST_F(ElgatoUsbLinkTest, ErrorStatusesNameTheirHttpCodes) {
  // To the link these are ordinary replies, as it checks only the status command's own status; the
  // errors are raised above it.
  const std::vector<std::pair<std::uint8_t, std::string>> cases = {
      {4, "USB GET accessory-info returned status 4 (404)."},
      {6, "USB GET accessory-info returned status 6 (500)."},
      {2, "USB GET accessory-info returned status 2 (400)."},
  };
  for (const auto& [status, text] : cases) {
    light_->SetScript({.status = status});
    EXPECT_EQ(FailureOf([&] { ReadInfo(); }), text);
  }
}

TEST_F(ElgatoUsbLinkTest, AnEmptyLightListResetsTheLink) {
  // The exchange itself succeeds here, so the link would keep its connection; the reset has to
  // come from the client.
  light_->SetScript({.empty_light_list = true});
  try {
    ReadState();
    ADD_FAILURE() << "an empty list was taken as a state";
  } catch (const ElgatoUsbFormatError& e) {
    EXPECT_STREQ(e.what(), "USB GET lights got a reply to another request.");
  }
  light_->SetScript({});
  ReadState();
  // The next request opened the device again and repeated the status command.
  EXPECT_THAT(Types(light_->Messages()), ElementsAre(4, 3, 4, 3));
  EXPECT_EQ(bed_.devices->OpensAt(kPath), 2u);
}

TEST_F(ElgatoUsbLinkTest, CancellingABlockedReadIsACancellationNotATimeOut) {
  ReadState();
  light_->SetScript({.silent = true});
  const core::CancellationSource cancel;
  auto pending = bed_.Start(client_->GetStateAsync(cancel.Token()));
  // The first read's request and this one make two, so the second has been written and gets no
  // reply by the time of the cancel.
  ASSERT_TRUE(Eventually([&] { return light_->TextRequests().size() == 2; }));
  cancel.Cancel();
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(pending.get(), core::OperationCanceled);
  EXPECT_TRUE(Eventually([&] { return bed_.devices->OpenConnections() == 0; }));
}

TEST_F(ElgatoUsbLinkTest, ASilentLightTimesOutAfterFiveSecondsAndLosesItsConnection) {
  ReadState();
  light_->SetScript({.silent = true});
  auto pending = bed_.Start(client_->GetStateAsync({}));
  ASSERT_TRUE(Eventually([&] { return light_->TextRequests().size() == 2; }));
  // 4900 ms and then 100 ms make exactly the 5 s limit. The wait between them is real time, two
  // read slices long, so that a limit fired too early has time to show.
  bed_.clock.Advance(4900ms);
  EXPECT_EQ(pending.wait_for(100ms), std::future_status::timeout);
  bed_.clock.Advance(100ms);
  ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
  EXPECT_THROW(pending.get(), ElgatoUsbTimeoutError);
  EXPECT_EQ(bed_.devices->OpenConnections(), 0u);
}

TEST_F(ElgatoUsbLinkTest, AMalformedReportFailsTheRequestAndTheNextOneStartsAfresh) {
  ReadState();
  light_->SetScript({.malformed = true});
  EXPECT_EQ(FailureOf([&] { ReadState(); }), "Unexpected USB report ID.");
  light_->SetScript({});
  ReadState();
  // 4, 3 is the first read, the next 3 the malformed one on the same connection, and 4, 3 the read
  // after the link dropped it.
  EXPECT_THAT(Types(light_->Messages()), ElementsAre(4, 3, 3, 4, 3));
}

TEST_F(ElgatoUsbLinkTest, ABodyThatIsNotUtf8FailsAsAnEncodingError) {
  light_->SetScript({.invalid_utf8 = true});
  EXPECT_THROW(ReadState(), ElgatoUsbEncodingError);
}

TEST_F(ElgatoUsbLinkTest, AReplyOfSeveralFragmentsIsRebuilt) {
  FakeElgatoUsbLight::Info info;
  // Too long for a single report, so the reassembler has to join several.
  info.display_name = std::string(1500, 'n');
  light_->SetInfo(info);
  EXPECT_EQ(ReadInfo().DisplayName, std::string(1500, 'n'));
}

TEST_F(ElgatoUsbLinkTest, AnUnpluggedLightIsNoLongerPresent) {
  ReadState();
  bed_.devices->Unplug(kPath);
  // The first failure comes from the connection still open and is reworded in Exchange; the second
  // comes from OpenLocked, which finds the path gone before opening.
  EXPECT_EQ(FailureOf([&] { ReadState(); }), "The Elgato USB light is no longer present.");
  EXPECT_EQ(FailureOf([&] { ReadState(); }), "The Elgato USB light is no longer present.");
}

TEST_F(ElgatoUsbLinkTest, ARefusedStatusCommandFailsTheRequest) {
  light_->SetScript({.status_command_status = 3});
  // The request fails before its text is written, since Exchange sends the status command first.
  EXPECT_EQ(FailureOf([&] { ReadState(); }), "USB status command returned 3.");
}

TEST_F(ElgatoUsbLinkTest, ADisposedLinkRefusesRequests) {
  link_->Dispose();
  EXPECT_THROW(ReadState(), ElgatoUsbDisposedError);
}

TEST_F(ElgatoUsbLinkTest, ABrightnessWriteIsOnePutWithTheNetworkLightsBody) {
  auto writer = ElgatoLightWriter::Create(client_, bed_.Executor());
  writer->RequestBrightness(40);
  // The writer works in the background, so it must be idle before the requests are counted.
  bed_.Run(writer->WaitForIdleAsync());
  bed_.Run(writer->DisposeAsync());
  const auto requests = light_->TextRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].text,
            R"(PUT /elgato/lights {"numberOfLights":1,"lights":[{"brightness":40}]})");
  EXPECT_EQ(light_->GetState().brightness, 40);
}

}  // namespace
}  // namespace lumora::elgato
