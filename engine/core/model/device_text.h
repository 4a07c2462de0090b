// The rules every device-reported text passes before it leaves the engine (inventory, sightings
// and their payloads): texts that name a product stay, texts that could name one device or
// network (an IPv4 address, a colon as in MAC and IPv6 addresses, twelve hexadecimal digits as in
// MAC addresses and serial numbers) are dropped, and what stays is cut to 64 UTF-16 units.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lumora::core {

// The nine patterns the rules rest on. `\d` and `\s` are Unicode classes, bracketed ranges are
// ASCII; `$` also matches before one final line feed, `\z` only at the very end.
enum class DevicePattern {
  Ipv4,              // \d{1,3}(\.\d{1,3}){3}
  Separators,        // [\s.\-]
  TwelveHex,         // [0-9A-Fa-f]{12}
  ProductTypeShape,  // ^[0-9A-Za-z]{1,8}$
  PidShape,          // ^[0-9A-Fa-f]{4}$
  IdentifierShape,   // ^[A-Za-z0-9][A-Za-z0-9.\-]{0,23}\z
  ProductCode,       // ^NW-[0-9]{8}(?=&|\z)
  VersionShape,      // ^(?:[0-9]{1,6}(?:\.[0-9]{1,6}){0,3}(?:-[A-Za-z][A-Za-z0-9]{0,5})?|0x...)\z
  AddressShape,      // ^(?:[0-9]{1,3}(?:\.[0-9]{1,3}){3}|[0-9]{4}\.[0-9]{4}\.[0-9]{4})\z
};

struct DeviceTextRules {
  static constexpr std::size_t kMaxLength = 64;  // UTF-16 units

  // The first occurrence anywhere in the text; none when there is none.
  static std::optional<std::string> Find(DevicePattern pattern, std::string_view text);
  static bool Found(DevicePattern pattern, std::string_view text) {
    return Find(pattern, text).has_value();
  }
  // The pattern, with its own anchors, matches at the start of the text.
  static bool Matches(DevicePattern pattern, std::string_view text);

  // The device-text rule: none for a blank text or one that looks like an address or a
  // serial-like code; else the text without white space at its ends, cut at the last whole
  // character within 64 units. Broken UTF-8 is read as U+FFFD.
  static std::optional<std::string> DeviceText(std::optional<std::string_view> text);
  // The version rule: a version-shaped text that is no address, through the device-text rule.
  static std::optional<std::string> Version(std::optional<std::string_view> text);
  // The identifier rule: a short identifier-shaped text, through the device-text rule.
  static std::optional<std::string> Identifier(std::optional<std::string_view> text);
};

}  // namespace lumora::core
