#include "engine/net/discovery/mdns.h"

#include <algorithm>

#include "engine/base/text/ascii_case.h"
#include "engine/base/text/utf8.h"

namespace lumora::net {

namespace {

using Bytes = std::span<const std::uint8_t>;

std::uint8_t ByteAt(Bytes packet, std::size_t pos) {
  if (pos >= packet.size()) throw MdnsFormatError("read past the end of the packet");
  return packet[pos];
}

std::uint16_t U16At(Bytes packet, std::size_t pos) {
  if (pos >= packet.size() || packet.size() - pos < 2) {
    throw MdnsFormatError("read past the end of the packet");
  }
  return static_cast<std::uint16_t>((packet[pos] << 8) | packet[pos + 1]);
}

Bytes SliceAt(Bytes packet, std::size_t pos, std::size_t count) {
  if (pos > packet.size() || packet.size() - pos < count) {
    throw MdnsFormatError("read past the end of the packet");
  }
  return packet.subspan(pos, count);
}

// Names and text strings come off the wire as bytes; broken UTF-8 must not leak into the text.
std::string DecodeText(Bytes bytes) {
  return text::SanitizeUtf8(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// True when name is "<something>.<service>".
bool IsInstanceOf(std::string_view name, std::string_view service) {
  if (name.size() <= service.size()) return false;
  const std::size_t dot = name.size() - service.size() - 1;
  return name[dot] == '.' && text::EqualsIgnoreAsciiCase(name.substr(dot + 1), service);
}

}  // namespace

std::vector<std::uint8_t> Mdns::BuildPtrQuery(std::string_view name) {
  std::vector<std::uint8_t> out(kHeaderSize, 0);
  out[5] = 1;  // QDCOUNT
  WriteName(out, name);
  const std::uint8_t type_and_class[] = {0x00, 0x0C, 0x00, 0x01};
  out.insert(out.end(), std::begin(type_and_class), std::end(type_and_class));
  return out;
}

void Mdns::WriteName(std::vector<std::uint8_t>& out, std::string_view name) {
  std::size_t wire_length = 1;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t dot = name.find('.', start);
    if (dot == std::string_view::npos) dot = name.size();
    const std::string_view label = name.substr(start, dot - start);
    start = dot + 1;
    if (label.empty()) continue;
    // A longer label would write a length byte that readers take as a compression pointer.
    if (label.size() > kMaxLabelLength) {
      throw std::invalid_argument("DNS label longer than 63 bytes");
    }
    wire_length += label.size() + 1;
    if (wire_length > kMaxNameLength) throw std::invalid_argument("DNS name longer than 255 bytes");
    out.push_back(static_cast<std::uint8_t>(label.size()));
    out.insert(out.end(), label.begin(), label.end());
  }
  out.push_back(0);
}

std::string Mdns::ReadName(std::span<const std::uint8_t> packet, std::size_t& position) {
  std::string name;
  std::size_t pos = position;
  std::size_t wire_length = 1;
  bool jumped = false;
  int pointers = 0;
  while (true) {
    const std::uint8_t b = ByteAt(packet, pos);
    if (b == 0) {
      if (!jumped) position = pos + 1;
      break;
    }
    if (b < 0xC0) {
      // 0x40..0xBF are not valid label lengths in DNS but are read as plain lengths.
      const Bytes label = SliceAt(packet, pos + 1, b);
      wire_length += label.size() + 1;
      // Only a pointer loop through labels gets here with a real packet; stop it growing.
      if (wire_length > kMaxNameLength) throw MdnsFormatError("name longer than 255 bytes");
      if (!name.empty()) name.push_back('.');
      name += DecodeText(label);
      pos += 1 + label.size();
      if (!jumped) position = pos;
      continue;
    }
    const std::size_t offset = (static_cast<std::size_t>(b & 0x3F) << 8) | ByteAt(packet, pos + 1);
    if (!jumped) {
      position = pos + 2;
      jumped = true;
    }
    if (++pointers > kMaxPointers) break;
    pos = offset;
  }
  return name;
}

std::vector<std::string> Mdns::ReadTxt(std::span<const std::uint8_t> packet, std::size_t start,
                                       std::size_t length) {
  std::vector<std::string> strings;
  const std::size_t end = start + length;
  std::size_t pos = start;
  while (pos < end) {
    const std::uint8_t size = ByteAt(packet, pos);
    if (size == 0 || end - pos - 1 < size) break;
    strings.push_back(DecodeText(SliceAt(packet, pos + 1, size)));
    pos += 1 + size;
  }
  return strings;
}

std::vector<Mdns::Record> Mdns::ParseRecords(std::span<const std::uint8_t> packet) {
  std::vector<Record> records;
  try {
    const std::uint16_t questions = U16At(packet, 4);
    const std::uint32_t total =
        std::uint32_t{U16At(packet, 6)} + U16At(packet, 8) + U16At(packet, 10);
    std::size_t pos = kHeaderSize;
    for (std::uint16_t q = 0; q < questions; ++q) {
      ReadName(packet, pos);
      pos += 4;
    }
    for (std::uint32_t r = 0; r < total && pos < packet.size(); ++r) {
      std::string owner = ReadName(packet, pos);
      const std::uint16_t type = U16At(packet, pos);
      const std::uint16_t data_length = U16At(packet, pos + 8);
      const std::size_t data = pos + 10;
      switch (type) {
        case kTypeA:
          if (data_length == 4) {
            const Bytes a = SliceAt(packet, data, 4);
            records.push_back(
                Record::A(std::move(owner), Record::Address4({a[0], a[1], a[2], a[3]})));
          }
          break;
        case kTypePtr: {
          std::size_t at = data;
          records.push_back(Record::Ptr(std::move(owner), ReadName(packet, at)));
          break;
        }
        case kTypeTxt:
          records.push_back(Record::Txt(std::move(owner), ReadTxt(packet, data, data_length)));
          break;
        case kTypeSrv:
          if (data_length > 5) {
            const std::uint16_t port = U16At(packet, data + 4);
            std::size_t at = data + 6;
            records.push_back(Record::Srv(std::move(owner), port, ReadName(packet, at)));
          }
          break;
        default:
          break;
      }
      pos = data + data_length;
    }
  } catch (const MdnsFormatError&) {
    // A malformed packet keeps the records read before the fault.
  }
  return records;
}

std::string Mdns::FirstLabel(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::optional<Mdns::Record> Mdns::ServiceSrv(std::span<const Record> records,
                                             std::string_view service) {
  for (const Record& r : records) {
    if (r.Type() == kTypeSrv && IsInstanceOf(r.Name(), service)) return r;
  }
  return std::nullopt;
}

bool Mdns::Mentions(std::span<const Record> records, std::string_view mark) {
  const auto holds = [mark](std::string_view part) {
    return text::FindIgnoreAsciiCase(part, mark) != std::string_view::npos;
  };
  return std::any_of(records.begin(), records.end(), [&](const Record& r) {
    return holds(r.Name()) || (r.Target() && holds(*r.Target()));
  });
}

std::optional<Mdns::Record::Address4> Mdns::FirstAddress(std::span<const Record> records) {
  for (const Record& r : records) {
    if (r.Type() == kTypeA && r.Address()) return r.Address();
  }
  return std::nullopt;
}

std::vector<std::string> Mdns::TxtStrings(
    std::span<const Record> records, const std::function<bool(std::string_view owner)>& owner) {
  std::vector<std::string> strings;
  for (const Record& r : records) {
    if (r.Txt() && (!owner || owner(r.Name()))) {
      strings.insert(strings.end(), r.Txt()->begin(), r.Txt()->end());
    }
  }
  return strings;
}

std::optional<std::string> Mdns::InstanceLabel(std::span<const Record> records,
                                               std::string_view service) {
  for (const Record& r : records) {
    if (r.Type() == kTypePtr && text::EqualsIgnoreAsciiCase(r.Name(), service)) {
      return FirstLabel(r.Target().value_or(std::string()));
    }
  }
  if (auto srv = ServiceSrv(records, service)) return FirstLabel(srv->Name());
  return std::nullopt;
}

}  // namespace lumora::net
