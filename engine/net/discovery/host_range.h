// A contiguous run of IPv4 host addresses, iterated in ascending order without being stored.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace lumora::net {

// An IPv4 address and prefix length as written in a subnet text.
struct Ipv4Subnet {
  std::uint32_t address = 0;  // host order
  int prefix = 32;
  bool operator==(const Ipv4Subnet&) const = default;
};

class HostRange {
 public:
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = boost::asio::ip::address_v4;
    using difference_type = std::int64_t;
    using pointer = void;
    using reference = value_type;

    Iterator() = default;
    Iterator(std::uint32_t first, std::uint64_t index) : first_(first), index_(index) {}
    value_type operator*() const { return value_type(static_cast<std::uint32_t>(first_ + index_)); }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++index_;
      return old;
    }
    bool operator==(const Iterator& o) const { return index_ == o.index_; }

   private:
    std::uint32_t first_ = 0;
    std::uint64_t index_ = 0;
  };

  HostRange() = default;
  // The hosts first..last inclusive; empty when last < first.
  static HostRange Between(std::uint32_t first, std::uint32_t last) {
    return last < first ? HostRange() : HostRange(first, std::uint64_t{last} - first + 1);
  }
  // The hosts that are probed for a subnet: the address itself for /32, both addresses of a /31,
  // otherwise every address between the network and broadcast addresses.
  static HostRange Of(Ipv4Subnet subnet);

  bool Empty() const { return count_ == 0; }
  std::uint64_t Size() const { return count_; }
  std::uint32_t First() const { return first_; }
  std::uint32_t Last() const { return static_cast<std::uint32_t>(first_ + count_ - 1); }
  bool Contains(std::uint32_t a) const { return count_ != 0 && a >= first_ && a <= Last(); }

  Iterator begin() const { return Iterator(first_, 0); }
  Iterator end() const { return Iterator(first_, count_); }

 private:
  HostRange(std::uint32_t first, std::uint64_t count) : first_(first), count_(count) {}
  std::uint32_t first_ = 0;
  std::uint64_t count_ = 0;
};

// "a.b.c.0/24" for each address, repeats removed, first kept: the subnets a sweep for lights that
// joined this computer's networks covers (the masks are not consulted).
std::vector<std::string> Slash24SubnetsOf(std::span<const boost::asio::ip::address_v4> addresses);

}  // namespace lumora::net
