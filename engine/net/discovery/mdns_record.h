// One parsed mDNS resource record (A, PTR, TXT or SRV): an immutable value with value equality.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lumora::net {

class MdnsRecord {
 public:
  using Address4 = boost::asio::ip::address_v4;

  MdnsRecord(std::string name, std::uint16_t type, std::optional<Address4> address,
             std::uint16_t port, std::optional<std::string> target,
             std::optional<std::vector<std::string>> txt)
      : name_(std::move(name)),
        type_(type),
        address_(address),
        port_(port),
        target_(std::move(target)),
        txt_(std::move(txt)) {}

  static MdnsRecord A(std::string name, Address4 address);
  static MdnsRecord Ptr(std::string name, std::string target);
  static MdnsRecord Txt(std::string name, std::vector<std::string> strings);
  static MdnsRecord Srv(std::string name, std::uint16_t port, std::string target);

  // Owner name, labels joined by "." without a trailing dot.
  const std::string& Name() const { return name_; }
  std::uint16_t Type() const { return type_; }
  const std::optional<Address4>& Address() const { return address_; }
  std::uint16_t Port() const { return port_; }
  // PTR: the service instance pointed to; SRV: the target host.
  const std::optional<std::string>& Target() const { return target_; }
  const std::optional<std::vector<std::string>>& Txt() const { return txt_; }

  bool operator==(const MdnsRecord&) const = default;

 private:
  std::string name_;
  std::uint16_t type_;
  std::optional<Address4> address_;
  std::uint16_t port_;
  std::optional<std::string> target_;
  std::optional<std::vector<std::string>> txt_;
};

}  // namespace lumora::net
