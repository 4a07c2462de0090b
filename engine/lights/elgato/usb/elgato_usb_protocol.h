// The framing of Elgato USB messages: text requests cut into 512-byte HID reports, and replies
// rebuilt from them with every report checked. Nothing here touches a device, a thread or a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::elgato {

using UsbReport = std::vector<std::uint8_t>;

// Strict UTF-8: an ill-formed sequence is an ElgatoUsbEncodingError, never replaced.
struct ElgatoUsbText {
  static void Validate(std::string_view bytes);
};

struct ElgatoUsbProtocol {
  static constexpr std::size_t kReportLength = 512;
  static constexpr std::uint8_t kReportId = 0x02;
  static constexpr std::uint8_t kEtx = 0x03;
  static constexpr std::size_t kHeaderLength = 6;
  static constexpr std::size_t kMaxFragmentPayload = kReportLength - kHeaderLength - 1;  // 505
  static constexpr int kMaxFragments = 255;
  static constexpr std::size_t kMaxMessageBytes = kMaxFragments * kMaxFragmentPayload;  // 128,775
  static constexpr std::uint8_t kTextRequest = 3;
  static constexpr std::uint8_t kStatusCommand = 4;

  // The reports of one message in fragment order; an empty payload gives one empty fragment.
  // More than 128,775 bytes is an ElgatoUsbRangeError on "payload".
  static std::vector<UsbReport> Encode(std::uint8_t type, std::span<const std::uint8_t> payload);
  // "METHOD /elgato/name " followed by the body. Argument errors name the parameter at fault.
  static std::vector<std::uint8_t> CreateTextPayload(std::string_view method, std::string_view name,
                                                     std::string_view body);
};

struct ElgatoUsbResponse {
  std::uint8_t Status = 0;
  std::vector<std::uint8_t> Body;

  bool IsNotification() const { return Status == 8; }
  bool IsSuccess() const { return Status < 2; }
  // The HTTP status the light's status stands for; none for notifications.
  std::optional<int> HttpStatusCode() const;
  // The body as strict UTF-8.
  std::string Text() const;
  // For logs: every member in order.
  std::string ToString() const;

  friend bool operator==(const ElgatoUsbResponse&, const ElgatoUsbResponse&) = default;
};

// Rebuilds one message from its reports. A message with one bad report is lost whole: the first
// rejected report finishes the reassembler, and every later report is refused.
class ElgatoUsbReassembler {
 public:
  // A limit outside 0..128,775 bytes or 1..255 fragments is an ElgatoUsbRangeError on that
  // parameter ("maxMessageBytes", "maxFragments").
  ElgatoUsbReassembler(
      int max_message_bytes = static_cast<int>(ElgatoUsbProtocol::kMaxMessageBytes),
      int max_fragments = ElgatoUsbProtocol::kMaxFragments);

  // None while the message is incomplete; the message on its last fragment.
  std::optional<ElgatoUsbResponse> AddReport(std::span<const std::uint8_t> report);
  bool IsFinished() const { return finished_; }

 private:
  std::optional<ElgatoUsbResponse> Accept(std::span<const std::uint8_t> report);

  const std::size_t max_message_bytes_;
  const int max_fragments_;
  std::vector<std::uint8_t> buffer_;
  std::size_t bytes_received_ = 0;
  int fragments_received_ = 0;
  std::uint8_t expected_count_ = 0;
  std::uint8_t status_ = 0;
  bool finished_ = false;
};

}  // namespace lumora::elgato
