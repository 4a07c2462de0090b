// The shared mDNS codec: builds one-question PTR queries and reads the A, PTR, TXT and SRV
// records of any received packet, keeping what was read before a malformed part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/discovery/mdns_record.h"

namespace lumora::net {

// A name, TXT block or field ran past the end of the packet, or a name is malformed.
class MdnsFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Mdns {
 public:
  using Record = MdnsRecord;

  static constexpr std::uint16_t kTypeA = 1;
  static constexpr std::uint16_t kTypePtr = 12;
  static constexpr std::uint16_t kTypeTxt = 16;
  static constexpr std::uint16_t kTypeSrv = 33;
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr int kMaxPointers = 128;
  // Longest name on the wire (RFC 1035): bounds what a pointer loop through labels can produce.
  static constexpr std::size_t kMaxNameLength = 255;
  static constexpr std::size_t kMaxLabelLength = 63;

  // A query with one PTR question (class IN, multicast response) for the name. Throws
  // std::invalid_argument for a label longer than 63 bytes.
  static std::vector<std::uint8_t> BuildPtrQuery(std::string_view name);

  // Every A, PTR, TXT and SRV record of the packet, in packet order. Never throws on malformed
  // input: parsing stops at the first fault and returns the records before it.
  static std::vector<Record> ParseRecords(std::span<const std::uint8_t> packet);

  // The instance label of a device advertising the service: from its PTR record, else from the
  // owner of its SRV record.
  static std::optional<std::string> InstanceLabel(std::span<const Record> records,
                                                  std::string_view service);
  // The first SRV record of an instance of the service.
  static std::optional<Record> ServiceSrv(std::span<const Record> records,
                                          std::string_view service);
  // Whether a record's name or target holds the mark ("_elg._tcp"), ignoring ASCII case: the
  // response concerns that service.
  static bool Mentions(std::span<const Record> records, std::string_view mark);
  // The address of the first A record that has one.
  static std::optional<Record::Address4> FirstAddress(std::span<const Record> records);
  // The strings of every TXT record in packet order; with `owner`, only of the records whose
  // owner name it accepts.
  static std::vector<std::string> TxtStrings(
      std::span<const Record> records,
      const std::function<bool(std::string_view owner)>& owner = nullptr);
  // The text before the first "."; the whole name when it has none or starts with one.
  static std::string FirstLabel(std::string_view name);

  // Reads a possibly compressed name at position and advances position past it (past the first
  // pointer when one was taken). Labels are decoded as UTF-8. Throws MdnsFormatError.
  static std::string ReadName(std::span<const std::uint8_t> packet, std::size_t& position);
  // Appends the name uncompressed: its non-empty dot-separated labels, then a zero byte.
  static void WriteName(std::vector<std::uint8_t>& out, std::string_view name);
  // The character strings of TXT data, up to a zero-length string or one that would run past
  // the data. Throws MdnsFormatError when the data runs past the packet.
  static std::vector<std::string> ReadTxt(std::span<const std::uint8_t> packet, std::size_t start,
                                          std::size_t length);
};

}  // namespace lumora::net
