// The hosts of several subnet texts in the given order, each address once, produced one at a time
// so that a /16 sweep never holds its 65,534 hosts.
#pragma once

#include <boost/asio/ip/address_v4.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/discovery/host_range.h"

namespace lumora::net {

class HostSequence {
 public:
  // Blank and unparsable texts contribute nothing; a host already covered by an earlier text is
  // left out.
  explicit HostSequence(const std::vector<std::string>& subnets);

  // The next host, or none once all were handed out. Not thread-safe.
  std::optional<boost::asio::ip::address_v4> Next();
  // How many hosts the whole sequence holds.
  std::uint64_t Total() const { return total_; }

 private:
  std::vector<HostRange> pieces_;  // disjoint, in hand-out order
  std::size_t piece_ = 0;
  std::uint64_t offset_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace lumora::net
