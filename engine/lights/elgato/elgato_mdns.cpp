/*
 * Builds at most one device from the records of an mDNS response: the shared kit finds the service
 * instance, then its TXT strings supply board type, model and protocol version. A missing or
 * malformed string leaves its field empty and does not reject the device.
 */
#include "engine/lights/elgato/elgato_mdns.h"

#include <algorithm>
#include <charconv>

#include "engine/base/text/ascii_case.h"

namespace lumora::elgato {

using text::FindIgnoreAsciiCase;
using text::StartsWithIgnoreAsciiCase;

std::optional<std::string> ElgatoMdns::TxtValue(std::span<const std::string> texts,
                                                std::string_view key) {
  for (const std::string& text : texts) {
    // The size test comes first so that the index is valid: "md" alone is skipped, while "md="
    // gives an empty value.
    if (text.size() > key.size() && text[key.size()] == '=' &&
        StartsWithIgnoreAsciiCase(text, key)) {
      return text.substr(key.size() + 1);
    }
  }
  return std::nullopt;
}

std::optional<int> ElgatoMdns::BoardTypeFromTxt(std::span<const std::string> texts) {
  for (const std::string& text : texts) {
    if (!StartsWithIgnoreAsciiCase(text, "dt=")) continue;
    const std::string_view digits = std::string_view(text).substr(3);
    // Digits are checked first because from_chars would accept a minus sign.
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // An overflowing number such as "dt=99999999999" fails here, and the search goes on to the
    // next text.
    if (ec == std::errc() && end == digits.data() + digits.size()) return value;
  }
  return std::nullopt;
}

std::vector<ElgatoDevice> ElgatoMdns::DevicesFrom(std::span<const net::Mdns::Record> records) {
  auto device = lights::kit::MdnsDeviceOf<ElgatoDevice>(records, kService);
  if (!device) return {};
  const std::vector<std::string> txt = net::Mdns::TxtStrings(records, [](std::string_view owner) {
    return FindIgnoreAsciiCase(owner, lights::kit::MdnsMark(kService)) != std::string_view::npos;
  });
  device->BoardType = BoardTypeFromTxt(txt);
  device->AdvertisedModel = TxtValue(txt, "md");
  device->ProtocolVersion = TxtValue(txt, "pv");
  return {std::move(*device)};
}

}  // namespace lumora::elgato
