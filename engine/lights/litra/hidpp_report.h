// HID++ 2.0 long reports: building a request, reading a number from a reply, printing one for
// the log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace lumora::litra {

using Report = std::vector<std::uint8_t>;

struct HidppReport {
  static constexpr std::uint8_t kLongReportId = 0x11;
  static constexpr std::uint8_t kDeviceIndex = 0xFF;  // the device itself, not a receiver slot
  static constexpr std::uint8_t kSoftwareId = 0x0C;
  static constexpr std::size_t kLength = 20;
  static constexpr std::size_t kMaxParameters = 16;

  // 0x11, 0xFF, the feature index, the function byte, then at most 16 parameters (more are cut
  // off), zero-padded to 20 bytes.
  static Report Build(std::uint8_t feature_index, std::uint8_t function_byte,
                      std::span<const std::uint8_t> parameters = {});
  static Report Build(std::uint8_t feature_index, std::uint8_t function_byte,
                      std::initializer_list<std::uint8_t> parameters) {
    return Build(feature_index, function_byte,
                 std::span<const std::uint8_t>(parameters.begin(), parameters.size()));
  }
  // Function number in the high nibble, the software id 0x0C in the low one.
  static constexpr std::uint8_t Function(int function) {
    return static_cast<std::uint8_t>((function << 4) | kSoftwareId);
  }
  // The report's first two parameter bytes as one big-endian number; it has at least six bytes.
  static int Word(std::span<const std::uint8_t> report) {
    return (int{report[4]} << 8) | int{report[5]};
  }
  // The first `count` bytes as upper-case hex pairs with single spaces: "11 FF 0A 4B 01".
  static std::string Hex(std::span<const std::uint8_t> bytes, std::size_t count);
};

}  // namespace lumora::litra
