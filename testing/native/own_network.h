// A network namespace of the calling process's own, its loopback up: nothing it opens reaches
// the LAN. Call it while the process has one thread (a thread keeps the namespace it started in).
#pragma once

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace lumora::testing {

// Empty on success, else what failed.
inline std::string OwnNetwork() {
  if (::unshare(CLONE_NEWNET) != 0) return std::string("unshare: ") + std::strerror(errno);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  std::string problem;
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    problem = std::string("reading lo: ") + std::strerror(errno);
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
      problem = std::string("raising lo: ") + std::strerror(errno);
    }
  }
  ::close(fd);
  return problem;
}

}  // namespace lumora::testing
