/*
 * Builds text requests and cuts them into numbered 512-byte reports, and rebuilds replies from
 * reports of the same layout. CreateTextPayload makes the bytes and Encode frames them; in the
 * other direction ElgatoUsbReassembler takes reports strictly in index order and yields an
 * ElgatoUsbResponse on the last one. Byte 3 carries the message type on the way out and the status
 * on the way in. Encode accepts arbitrary bytes, while request names, request bodies and rebuilt
 * replies must be strict UTF-8.
 */
#include "engine/lights/elgato/usb/elgato_usb_protocol.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/base/text/unicode_space.h"
#include "engine/base/text/utf8.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"

namespace lumora::elgato {
namespace {

// Expects a decoded code point, not a raw byte: 0x80 to 0x9F also occur as continuation bytes
// inside ordinary UTF-8 characters.
bool IsControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

}  // namespace

// Advances by whole sequences, so the reported index is where the bad sequence begins: 1 for the
// bytes 61 C3 28. Empty input passes.
void ElgatoUsbText::Validate(std::string_view bytes) {
  for (std::size_t index = 0; index < bytes.size();) {
    const text::Utf8Sequence s = text::DecodeUtf8(bytes.substr(index));
    if (!s.well_formed) {
      throw ElgatoUsbEncodingError(
          fmt::format("Unable to translate the bytes at index {} to Unicode.", index));
    }
    index += s.length;
  }
}

std::vector<UsbReport> ElgatoUsbProtocol::Encode(std::uint8_t type,
                                                 std::span<const std::uint8_t> payload) {
  if (payload.size() > kMaxMessageBytes) {
    throw ElgatoUsbRangeError("payload", "USB messages cannot exceed 255 fragments.");
  }
  // Rounds up: 505 bytes give 1009 / 505 = 1 and 506 give 1010 / 505 = 2. An empty payload gives
  // 0, raised to 1 so that a report is still sent. The size check above keeps the count within
  // 255, so it fits its single byte.
  const std::size_t count =
      std::max<std::size_t>(1, (payload.size() + kMaxFragmentPayload - 1) / kMaxFragmentPayload);
  std::vector<UsbReport> reports;
  reports.reserve(count);
  std::size_t offset = 0;
  for (std::size_t i = 0; i < count; ++i) {
    UsbReport& report = reports.emplace_back(kReportLength, 0);
    const std::size_t length = std::min(kMaxFragmentPayload, payload.size() - offset);
    report[0] = kReportId;
    report[1] = static_cast<std::uint8_t>(i);
    report[2] = static_cast<std::uint8_t>(count);
    report[3] = type;
    // Low byte first: 505 is 0x01F9, so byte 4 holds 0xF9 and byte 5 holds 0x01.
    report[4] = static_cast<std::uint8_t>(length & 0xFF);
    report[5] = static_cast<std::uint8_t>(length >> 8);
    std::copy_n(payload.begin() + static_cast<std::ptrdiff_t>(offset), length,
                report.begin() + kHeaderLength);
    // The ETX follows the payload directly, at byte 6 for an empty fragment and at byte 511 for a
    // full one; bytes after it stay zero.
    report[kHeaderLength + length] = kEtx;
    offset += length;
  }
  return reports;
}

std::vector<std::uint8_t> ElgatoUsbProtocol::CreateTextPayload(std::string_view method,
                                                               std::string_view name,
                                                               std::string_view body) {
  if (method.empty()) throw core::ArgumentError("method", "The value cannot be an empty string.");
  if (name.empty()) throw core::ArgumentError("name", "The value cannot be an empty string.");
  for (char c : method) {
    if (c < 'A' || c > 'Z') throw core::ArgumentError("method", "Use an uppercase method token.");
  }
  // Has to run before the loop below, which steps by the decoded length without looking at
  // well_formed.
  ElgatoUsbText::Validate(name);
  ElgatoUsbText::Validate(body);
  const auto bad_name = [] {
    return core::ArgumentError("name",
                               "Use an endpoint name without whitespace or a leading slash.");
  };
  if (name.front() == '/') throw bad_name();
  for (std::string_view rest = name; !rest.empty();) {
    const text::Utf8Sequence s = text::DecodeUtf8(rest);
    if (text::IsUnicodeWhiteSpace(s.code_point) || IsControl(s.code_point)) throw bad_name();
    rest.remove_prefix(s.length);
  }
  std::string line;
  line.reserve(method.size() + name.size() + 10);
  line.append(method).append(" /elgato/").append(name).append(" ");
  // The request line counts towards the limit: "PUT /elgato/lights " takes 19 bytes and leaves
  // 128,756 for the body. Checking here makes the error name the body instead of Encode's payload.
  if (line.size() + body.size() > kMaxMessageBytes) {
    throw ElgatoUsbRangeError("body", "USB message is too large.");
  }
  std::vector<std::uint8_t> payload;
  payload.reserve(line.size() + body.size());
  payload.insert(payload.end(), line.begin(), line.end());
  payload.insert(payload.end(), body.begin(), body.end());
  return payload;
}

std::optional<int> ElgatoUsbResponse::HttpStatusCode() const {
  // Indexed by status; 6 and 7 both map to 500.
  static constexpr int kCodes[] = {200, 202, 400, 403, 404, 408, 500, 500};
  if (Status >= 8) return std::nullopt;
  return kCodes[Status];
}

std::string ElgatoUsbResponse::Text() const {
  const std::string_view bytes(reinterpret_cast<const char*>(Body.data()), Body.size());
  ElgatoUsbText::Validate(bytes);
  return std::string(bytes);
}

std::string ElgatoUsbResponse::ToString() const {
  const std::optional<int> code = HttpStatusCode();
  const std::string_view bytes(reinterpret_cast<const char*>(Body.data()), Body.size());
  return fmt::format(
      "ElgatoUsbResponse {{ Status = {}, Body = {} bytes, IsNotification = {}, HttpStatusCode = "
      "{}, IsSuccess = {}, Text = {} }}",
      Status, Body.size(), IsNotification(), code ? std::to_string(*code) : std::string(),
      IsSuccess(), text::SanitizeUtf8(bytes));
}

// The clamp only keeps a negative limit from wrapping in the cast; the body still rejects the
// original argument.
ElgatoUsbReassembler::ElgatoUsbReassembler(int max_message_bytes, int max_fragments)
    : max_message_bytes_(static_cast<std::size_t>(std::max(0, max_message_bytes))),
      max_fragments_(max_fragments) {
  if (max_message_bytes < 0 ||
      static_cast<std::size_t>(max_message_bytes) > ElgatoUsbProtocol::kMaxMessageBytes) {
    throw ElgatoUsbRangeError("maxMessageBytes", "The limit must be 0 to 128775 bytes.");
  }
  if (max_fragments < 1 || max_fragments > ElgatoUsbProtocol::kMaxFragments) {
    throw ElgatoUsbRangeError("maxFragments", "The limit must be 1 to 255 fragments.");
  }
}

std::optional<ElgatoUsbResponse> ElgatoUsbReassembler::AddReport(
    std::span<const std::uint8_t> report) {
  if (finished_) throw ElgatoUsbStateError("This USB message has already completed or failed.");
  try {
    return Accept(report);
  } catch (...) {
    // Whatever was thrown, the message cannot be resumed, so the bytes gathered so far are dropped
    // and later calls are refused.
    finished_ = true;
    buffer_ = {};
    throw;
  }
}

std::optional<ElgatoUsbResponse> ElgatoUsbReassembler::Accept(
    std::span<const std::uint8_t> report) {
  using P = ElgatoUsbProtocol;
  // Comes first because the fixed header positions read below rely on a full report.
  if (report.size() != P::kReportLength) {
    throw ElgatoUsbFormatError(
        fmt::format("Expected a 512-byte USB report; received {} bytes.", report.size()));
  }
  if (report[0] != P::kReportId) throw ElgatoUsbFormatError("Unexpected USB report ID.");
  const std::uint8_t index = report[1];
  const std::uint8_t count = report[2];
  const std::uint8_t status = report[3];
  if (count == 0 || count > max_fragments_) {
    throw ElgatoUsbFormatError("USB fragment count is outside the allowed range.");
  }
  if (status > 8) throw ElgatoUsbFormatError("Unknown USB response status.");
  // The index must equal the number of fragments already taken, which rules out gaps, repeats and
  // swaps. The second test catches a count that shrank, such as index 1 of 1 after index 0 of 2.
  if (index != fragments_received_ || index >= count) {
    throw ElgatoUsbFormatError("USB fragment is missing, duplicated or out of order.");
  }
  const std::size_t length = static_cast<std::size_t>(report[4]) | (std::size_t{report[5]} << 8);
  // Must precede the ETX lookup: a length of 505 puts it at byte 511, the last one, and 506 would
  // index past the report.
  if (length > P::kMaxFragmentPayload) {
    throw ElgatoUsbFormatError("USB fragment payload exceeds the report length.");
  }
  if (report[P::kHeaderLength + length] != P::kEtx) {
    throw ElgatoUsbFormatError("USB fragment is missing ETX.");
  }
  if (bytes_received_ + length > max_message_bytes_) {
    throw ElgatoUsbFormatError("USB message exceeds the configured size limit.");
  }
  // The first fragment fixes the count and status for the whole message. Its reservation is capped
  // by the size limit, whatever count it declares.
  if (fragments_received_ == 0) {
    expected_count_ = count;
    status_ = status;
    buffer_.reserve(std::min(std::size_t{count} * P::kMaxFragmentPayload, max_message_bytes_));
  } else if (count != expected_count_ || status != status_) {
    throw ElgatoUsbFormatError("USB fragment count or status changed within a message.");
  }
  const auto payload = report.subspan(P::kHeaderLength, length);
  buffer_.insert(buffer_.end(), payload.begin(), payload.end());
  bytes_received_ += length;
  ++fragments_received_;
  if (fragments_received_ < expected_count_) return std::nullopt;

  std::vector<std::uint8_t> body = std::move(buffer_);
  buffer_ = {};
  // Checked on the joined body, since a multi-byte character may be split between two fragments.
  // If this throws, AddReport marks the message finished.
  ElgatoUsbText::Validate(
      std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  finished_ = true;
  return ElgatoUsbResponse{.Status = status_, .Body = std::move(body)};
}

}  // namespace lumora::elgato
