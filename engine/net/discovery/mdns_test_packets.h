// Builders of mDNS packet bytes for tests, written independently of the code under test.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::net::mdns_test_packets {

using Bytes = std::vector<std::uint8_t>;

// Uncompressed wire form of a dotted name.
inline Bytes Labels(std::string_view dotted) {
  Bytes out;
  std::size_t start = 0;
  while (start < dotted.size()) {
    std::size_t dot = dotted.find('.', start);
    if (dot == std::string_view::npos) dot = dotted.size();
    out.push_back(static_cast<std::uint8_t>(dot - start));
    out.insert(out.end(), dotted.begin() + start, dotted.begin() + dot);
    start = dot + 1;
  }
  out.push_back(0);
  return out;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Header(std::uint16_t qd, std::uint16_t an, std::uint16_t ns = 0,
                    std::uint16_t ar = 0) {
  // ID and flags of a typical response, which the parser must ignore.
  return {0x12,
          0x34,
          0x84,
          0x00,
          static_cast<std::uint8_t>(qd >> 8),
          static_cast<std::uint8_t>(qd),
          static_cast<std::uint8_t>(an >> 8),
          static_cast<std::uint8_t>(an),
          static_cast<std::uint8_t>(ns >> 8),
          static_cast<std::uint8_t>(ns),
          static_cast<std::uint8_t>(ar >> 8),
          static_cast<std::uint8_t>(ar)};
}

// One resource record: owner bytes, type, class IN with cache-flush, TTL, RDLENGTH and data.
inline Bytes Rr(const Bytes& owner, std::uint16_t type, const Bytes& data,
                std::optional<std::uint16_t> rdlength = std::nullopt) {
  const std::uint16_t len = rdlength.value_or(static_cast<std::uint16_t>(data.size()));
  return Cat(
      {owner,
       {static_cast<std::uint8_t>(type >> 8), static_cast<std::uint8_t>(type), 0x80, 0x01, 0x00,
        0x00, 0x11, 0x94, static_cast<std::uint8_t>(len >> 8), static_cast<std::uint8_t>(len)},
       data});
}

inline Bytes Txt(std::initializer_list<std::string_view> strings) {
  Bytes out;
  for (std::string_view s : strings) {
    out.push_back(static_cast<std::uint8_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

inline Bytes SrvData(std::uint16_t port, const Bytes& target) {
  return Cat({{0, 0, 0, 0, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)},
              target});
}

// A response announcing one instance: PTR service -> instance, SRV instance -> host:port, and the
// host's A record.
inline Bytes ServiceAnswer(std::string_view service, std::string_view instance,
                           std::string_view host, std::uint16_t port,
                           std::initializer_list<std::uint8_t> address) {
  std::string full(instance);
  full.append(".").append(service);
  return Cat({Header(0, 3), Rr(Labels(service), 12, Labels(full)),
              Rr(Labels(full), 33, SrvData(port, Labels(host))),
              Rr(Labels(host), 1, Bytes(address))});
}

}  // namespace lumora::net::mdns_test_packets
