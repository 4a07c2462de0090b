/*
 * Pins the framing at its limits: fragment cuts around 505 bytes, the largest message, the exact
 * text of rejections, a round trip and the status table. EdgeCases runs a table of lambdas through
 * Failure, which turns an exception into its text, so a single comparison covers success and
 * failure alike. Fragment writes incoming reports by hand rather than through Encode, so those
 * cases test the reassembler against the byte layout itself.
 */
#include "engine/lights/elgato/usb/elgato_usb_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/lights/elgato/usb/elgato_usb_errors.h"

namespace lumora::elgato {
namespace {

using P = ElgatoUsbProtocol;

// Repeats a to z, so a byte's value reveals its offset modulo 26 and a test can tell where a
// payload was cut.
std::vector<std::uint8_t> Bytes(std::size_t n) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>('a' + i % 26);
  return out;
}

// One report as the light sends it: a fragment of `count` with the payload `length` long.
UsbReport Fragment(std::uint8_t index, std::uint8_t count, std::uint8_t status, std::size_t length,
                   std::size_t declared = SIZE_MAX) {
  UsbReport r(P::kReportLength, 0);
  r[0] = 0x02;
  r[1] = index;
  r[2] = count;
  r[3] = status;
  // Passing `declared` makes the length field disagree with the bytes really written; SIZE_MAX
  // stands for "the same as length".
  const std::size_t field = declared == SIZE_MAX ? length : declared;
  r[4] = static_cast<std::uint8_t>(field & 0xFF);
  r[5] = static_cast<std::uint8_t>(field >> 8);
  for (std::size_t i = 0; i < length && 6 + i < r.size(); ++i) r[6 + i] = 'x';
  // The ETX is left out when it would not fit: a length of 506 would put it at byte 512.
  if (6 + length < r.size()) r[6 + length] = 0x03;
  return r;
}

// What a case expects: the reports, or the error and its exact text.
struct Case {
  std::string name;
  std::function<void()> run;
  std::string error;  // empty: no failure
};

// An empty result means that run returned normally. A failed ASSERT inside run also just returns,
// so it gives an empty string here, but the test framework has already recorded it.
std::string Failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(ElgatoUsbProtocolTest, EdgeCases) {
  const std::string kTooMany = "USB messages cannot exceed 255 fragments. (Parameter 'payload')";
  const std::vector<Case> cases = {
      {"505 bytes are one fragment",
       [] {
         auto r = P::Encode(3, Bytes(505));
         ASSERT_EQ(r.size(), 1u);
         EXPECT_EQ(r[0][4] | (r[0][5] << 8), 505);
         // 6 header bytes and 505 of payload leave just the last byte for the ETX.
         EXPECT_EQ(r[0][511], 0x03);
       },
       ""},
      {"506 bytes are two of 505 and 1",
       [] {
         auto r = P::Encode(3, Bytes(506));
         ASSERT_EQ(r.size(), 2u);
         EXPECT_EQ(r[0][4] | (r[0][5] << 8), 505);
         EXPECT_EQ(r[1][1], 1);
         EXPECT_EQ(r[1][2], 2);
         EXPECT_EQ(r[1][4], 1);
         // Payload byte 505 is the only one in the second fragment: 505 % 26 is 11, so 'l' is
         // expected, and a cut one byte off would show another letter.
         EXPECT_EQ(r[1][6], 'a' + 505 % 26);
         EXPECT_EQ(r[1][7], 0x03);
       },
       ""},
      {"128,775 bytes are 255 fragments",
       [] {
         auto r = P::Encode(3, Bytes(128'775));
         ASSERT_EQ(r.size(), 255u);
         // Indexes start at 0, so the last of 255 fragments carries 254 while the count byte holds
         // 255.
         EXPECT_EQ(r.back()[1], 254);
         EXPECT_EQ(r.back()[2], 255);
       },
       ""},
      {"128,776 bytes are refused", [] { P::Encode(3, Bytes(128'776)); }, kTooMany},
      {"an empty payload is one empty fragment",
       [] {
         auto r = P::Encode(4, {});
         ASSERT_EQ(r.size(), 1u);
         std::vector<std::uint8_t> head(r[0].begin(), r[0].begin() + 7);
         // Type 4 sits in byte 3, the length bytes are zero and the ETX comes right behind the
         // six-byte header.
         EXPECT_THAT(head, ::testing::ElementsAre(0x02, 0, 1, 4, 0, 0, 0x03));
         EXPECT_TRUE(std::all_of(r[0].begin() + 7, r[0].end(), [](auto b) { return b == 0; }));
       },
       ""},
      {"a 511-byte report",
       [] { ElgatoUsbReassembler().AddReport(std::vector<std::uint8_t>(511, 2)); },
       "Expected a 512-byte USB report; received 511 bytes."},
      {"a 513-byte report",
       [] { ElgatoUsbReassembler().AddReport(std::vector<std::uint8_t>(513, 2)); },
       "Expected a 512-byte USB report; received 513 bytes."},
      {"another report id",
       [] {
         auto r = Fragment(0, 1, 0, 0);
         r[0] = 0x01;
         ElgatoUsbReassembler().AddReport(r);
       },
       "Unexpected USB report ID."},
      {"fragment count 0", [] { ElgatoUsbReassembler().AddReport(Fragment(0, 0, 0, 0)); },
       "USB fragment count is outside the allowed range."},
      {"status 9", [] { ElgatoUsbReassembler().AddReport(Fragment(0, 1, 9, 0)); },
       "Unknown USB response status."},
      {"index 0 twice",
       [] {
         ElgatoUsbReassembler a;
         // With a count of 2 the first report leaves the message open, so it is the repeat that
         // gets rejected.
         EXPECT_FALSE(a.AddReport(Fragment(0, 2, 0, 3)));
         a.AddReport(Fragment(0, 2, 0, 3));
       },
       "USB fragment is missing, duplicated or out of order."},
      {"a valid report after a rejected one",
       [] {
         ElgatoUsbReassembler a;
         a.AddReport(Fragment(0, 2, 0, 3));
         EXPECT_THROW(a.AddReport(Fragment(0, 2, 0, 3)), ElgatoUsbFormatError);
         // Index 1 is the fragment still awaited, so this report would have been accepted had the
         // repeat before it not finished the reassembler.
         a.AddReport(Fragment(1, 2, 0, 3));
       },
       "This USB message has already completed or failed."},
      {"ETX at byte 511 for 505 bytes",
       [] {
         auto done = ElgatoUsbReassembler().AddReport(Fragment(0, 1, 0, 505));
         ASSERT_TRUE(done);
         EXPECT_EQ(done->Body.size(), 505u);
       },
       ""},
      {"a length of 506 before the ETX is looked at",
       [] { ElgatoUsbReassembler().AddReport(Fragment(0, 1, 0, 505, 506)); },
       "USB fragment payload exceeds the report length."},
      {"no ETX",
       [] {
         auto r = Fragment(0, 1, 0, 10);
         // Ten payload bytes after the six-byte header put the ETX at byte 16.
         r[16] = 0;
         ElgatoUsbReassembler().AddReport(r);
       },
       "USB fragment is missing ETX."},
      {"the size limit", [] { ElgatoUsbReassembler(100, 255).AddReport(Fragment(0, 1, 0, 101)); },
       "USB message exceeds the configured size limit."},
      {"status changed within a message",
       [] {
         ElgatoUsbReassembler a;
         a.AddReport(Fragment(0, 2, 0, 3));
         // Index, count, length and ETX are all in order, so the report gets as far as the
         // comparison with the first fragment's status.
         a.AddReport(Fragment(1, 2, 1, 3));
       },
       "USB fragment count or status changed within a message."},
      {"status 8 is a notification",
       [] {
         auto done = ElgatoUsbReassembler().AddReport(Fragment(0, 1, 8, 2));
         ASSERT_TRUE(done);
         EXPECT_TRUE(done->IsNotification());
         EXPECT_FALSE(done->IsSuccess());
         EXPECT_EQ(done->HttpStatusCode(), std::nullopt);
       },
       ""},
      {"bad UTF-8 fails the last report",
       [] {
         ElgatoUsbReassembler a;
         auto r = Fragment(0, 1, 0, 2);
         // 0xC3 opens a two-byte sequence, and 0x28 is no continuation byte.
         r[6] = 0xC3;
         r[7] = 0x28;
         try {
           a.AddReport(r);
         } catch (const ElgatoUsbEncodingError&) {
           EXPECT_TRUE(a.IsFinished());
           // Replaces the error with a text of its own, so the case passes only if the exception
           // had the encoding type; another one would escape with its own message.
           throw std::runtime_error("encoding");
         }
       },
       "encoding"},
      {"maxFragments 0", [] { ElgatoUsbReassembler(100, 0); },
       "The limit must be 1 to 255 fragments. (Parameter 'maxFragments')"},
      {"maxFragments 256", [] { ElgatoUsbReassembler(100, 256); },
       "The limit must be 1 to 255 fragments. (Parameter 'maxFragments')"},
      {"maxMessageBytes 128,776", [] { ElgatoUsbReassembler(128'776, 255); },
       "The limit must be 0 to 128775 bytes. (Parameter 'maxMessageBytes')"},
      {"a lower-case method", [] { P::CreateTextPayload("get", "lights", ""); },
       "Use an uppercase method token. (Parameter 'method')"},
      {"a leading slash", [] { P::CreateTextPayload("GET", "/lights", ""); },
       "Use an endpoint name without whitespace or a leading slash. (Parameter 'name')"},
      {"an inner space", [] { P::CreateTextPayload("GET", "acc info", ""); },
       "Use an endpoint name without whitespace or a leading slash. (Parameter 'name')"},
      {"a no-break space", [] { P::CreateTextPayload("GET", "acc\xC2\xA0info", ""); },
       "Use an endpoint name without whitespace or a leading slash. (Parameter 'name')"},
      {"a trailing slash is accepted",
       [] {
         // The space after the name is there even when no body follows.
         auto p = P::CreateTextPayload("GET", "lights/", "");
         EXPECT_EQ(std::string(p.begin(), p.end()), "GET /elgato/lights/ ");
       },
       ""},
      {"a body past the limit",
       [] { P::CreateTextPayload("PUT", "lights", std::string(128'775 - 18, 'x')); },
       "USB message is too large. (Parameter 'body')"},
      {"a body at the limit",
       [] {
         // The request line is 19 bytes, so this body of 128,756 fills the message exactly; the
         // case above has one byte more.
         EXPECT_EQ(P::CreateTextPayload("PUT", "lights", std::string(128'775 - 19, 'x')).size(),
                   128'775u);
       },
       ""},
  };
  for (const Case& c : cases) {
    // Names the case in every failure reported below, including those raised inside its lambda.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Failure(c.run), c.error);
  }
}

TEST(ElgatoUsbProtocolTest, AMessageRoundTripsThroughItsReports) {
  // Together with the 19-byte request line this makes 1,219 bytes, so the message travels as three
  // fragments of 505, 505 and 209.
  const std::string body(1200, 'b');
  const auto payload = P::CreateTextPayload("PUT", "lights", body);
  ElgatoUsbReassembler reassembler;
  std::optional<ElgatoUsbResponse> done;
  for (const UsbReport& r : P::Encode(3, payload)) {
    // Fails if the message is reported complete before its last report has gone in.
    ASSERT_FALSE(done);
    done = reassembler.AddReport(r);
  }
  ASSERT_TRUE(done);
  // The request type 3 returns as the status because both use byte 3 of the report.
  EXPECT_EQ(done->Status, 3);
  EXPECT_EQ(done->Text(), "PUT /elgato/lights " + body);
}

TEST(ElgatoUsbProtocolTest, StatusesMapToHttpCodes) {
  const std::vector<std::optional<int>> codes = {200, 202, 400, 403,         404,
                                                 408, 500, 500, std::nullopt};
  // Runs through the statuses the reassembler lets through, 0 to 8; the last one is the
  // notification, which has no HTTP code.
  for (std::uint8_t s = 0; s <= 8; ++s) {
    const ElgatoUsbResponse r{.Status = s};
    // The cast makes a failure print the status as a number; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(r.HttpStatusCode(), codes[s]) << int(s);
    EXPECT_EQ(r.IsSuccess(), s < 2) << int(s);
    EXPECT_EQ(r.IsNotification(), s == 8) << int(s);
  }
}

}  // namespace
}  // namespace lumora::elgato
