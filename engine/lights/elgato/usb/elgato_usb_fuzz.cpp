// libFuzzer target for the fragmented 512-byte HID reports an Elgato USB light answers with, read
// as the link does: reports into the reassembler until a reply (notifications skipped), whose
// text the client parses as a lights message or accessory info. Bit 7 of the first byte feeds
// raw reports; otherwise the rest is a reply body split into fragments here as the light does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/json_error.h"
#include "engine/lights/elgato/elgato_records.h"
#include "engine/lights/elgato/usb/elgato_usb_errors.h"
#include "engine/lights/elgato/usb/elgato_usb_protocol.h"
#include "testing/fuzz/fuzz_kit.h"

namespace {

using namespace lumora::elgato;

void ReadReply(const ElgatoUsbResponse& response) {
  (void)response.ToString();
  (void)response.HttpStatusCode();
  const std::string text = response.Text();
  try {
    (void)ElgatoJsonContext::ReadLightsMessage(text);
    (void)ElgatoJsonContext::ReadAccessoryInfo(text);
  } catch (const lumora::json::JsonError&) {
  }
}

// The link's read loop over reports; a bounded number of messages as the link allows.
void ReadReports(const std::vector<std::vector<std::uint8_t>>& reports) {
  std::size_t next = 0;
  for (int message = 0; message < 8 && next < reports.size(); ++message) {
    ElgatoUsbReassembler reassembler;
    while (next < reports.size()) {
      std::optional<ElgatoUsbResponse> response;
      try {
        response = reassembler.AddReport(reports[next++]);
      } catch (const ElgatoUsbFormatError&) {
        break;  // the message is lost whole; the link fails this exchange
      } catch (const ElgatoUsbEncodingError&) {
        break;
      }
      if (!response) continue;
      ReadReply(*response);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lumora::fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.Byte();
  std::vector<std::vector<std::uint8_t>> reports;
  if ((mode & 0x80) != 0) {
    // Up to 1,024 bytes a read: the link's buffer holds two reports to see an oversized one.
    while (!in.Empty() && reports.size() < 300) reports.push_back(in.Bytes(in.U16() % 1025));
  } else {
    const std::uint8_t status = mode & 0x0F;
    for (const UsbReport& r : ElgatoUsbProtocol::Encode(status, in.RestView())) {
      reports.emplace_back(r.begin(), r.end());
    }
  }
  ReadReports(reports);
  return 0;
}
