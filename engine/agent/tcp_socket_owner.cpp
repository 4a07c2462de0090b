#include "engine/agent/tcp_socket_owner.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/base/fd/unique_fd.h"

namespace lumora::agent {
namespace {

// Netlink lays messages out on 4-byte boundaries.
constexpr std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }
constexpr std::size_t kHeaderBytes = Align4(sizeof(nlmsghdr));

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};
static_assert(sizeof(DiagRequest) == kHeaderBytes + sizeof(inet_diag_req_v2));

// Network byte order, in the kernel's four-word form (an IPv4 address fills the first word).
void Fill(__be32 (&words)[4], const boost::asio::ip::address& address) {
  std::memset(words, 0, sizeof words);
  if (address.is_v4()) {
    const auto bytes = address.to_v4().to_bytes();
    std::memcpy(words, bytes.data(), bytes.size());
  } else {
    const auto bytes = address.to_v6().to_bytes();
    std::memcpy(words, bytes.data(), bytes.size());
  }
}

bool SameEnds(const inet_diag_sockid& a, const inet_diag_sockid& b) {
  return a.idiag_sport == b.idiag_sport && a.idiag_dport == b.idiag_dport &&
         std::memcmp(a.idiag_src, b.idiag_src, sizeof a.idiag_src) == 0 &&
         std::memcmp(a.idiag_dst, b.idiag_dst, sizeof a.idiag_dst) == 0;
}

}  // namespace

std::optional<uid_t> TcpSocketOwner(const boost::asio::ip::tcp::endpoint& local,
                                    const boost::asio::ip::tcp::endpoint& remote) {
  const bool v4 = local.address().is_v4();
  if (v4 != remote.address().is_v4()) return std::nullopt;
  const base::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (fd.get() < 0) return std::nullopt;

  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  // No dump: the kernel looks the one socket up by its ends.
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = v4 ? AF_INET : AF_INET6;
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0U;
  request.body.id.idiag_sport = htons(local.port());
  request.body.id.idiag_dport = htons(remote.port());
  Fill(request.body.id.idiag_src, local.address());
  Fill(request.body.id.idiag_dst, remote.address());
  request.body.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  request.body.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel),
               sizeof kernel) != static_cast<ssize_t>(sizeof request)) {
    return std::nullopt;
  }
  // The kernel answers within the send, so the answer is already queued.
  std::array<std::byte, 8192> reply{};
  const ssize_t received = ::recv(fd.get(), reply.data(), reply.size(), MSG_DONTWAIT);
  if (received <= 0) return std::nullopt;
  const auto total = static_cast<std::size_t>(received);

  // Copied out, never cast in place: the buffer promises no alignment.
  std::size_t offset = 0;
  while (total - offset >= sizeof(nlmsghdr)) {
    nlmsghdr header{};
    std::memcpy(&header, reply.data() + offset, sizeof header);
    const std::size_t length = header.nlmsg_len;
    if (length < sizeof header || length > total - offset) break;
    // An error (no such socket) or the end of the answer.
    if (header.nlmsg_type == NLMSG_ERROR || header.nlmsg_type == NLMSG_DONE) break;
    if (header.nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        length >= kHeaderBytes + sizeof(inet_diag_msg)) {
      inet_diag_msg found{};
      std::memcpy(&found, reply.data() + offset + kHeaderBytes, sizeof found);
      // A listener at the far end's address would be found too: only these exact ends count.
      if (found.idiag_family == request.body.sdiag_family && SameEnds(found.id, request.body.id)) {
        return static_cast<uid_t>(found.idiag_uid);
      }
    }
    const std::size_t step = Align4(length);
    if (step > total - offset) break;
    offset += step;
  }
  return std::nullopt;
}

}  // namespace lumora::agent
