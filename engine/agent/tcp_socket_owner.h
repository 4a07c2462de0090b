// Who owns a TCP socket on this machine, asked of the kernel for that one socket: loopback TCP
// carries no peer credentials, so the agent socket learns a client's user this way.
#pragma once

#include <sys/types.h>

#include <boost/asio/ip/tcp.hpp>
#include <optional>

namespace lumora::agent {

// The uid owning the TCP socket whose own end is `local` and whose far end is `remote` (both
// IPv4 or both IPv6), looked up through NETLINK_SOCK_DIAG by that exact pair of ends. None when
// the kernel holds no such socket or cannot be asked.
std::optional<uid_t> TcpSocketOwner(const boost::asio::ip::tcp::endpoint& local,
                                    const boost::asio::ip::tcp::endpoint& remote);

}  // namespace lumora::agent
