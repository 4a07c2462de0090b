// The owner of a socket as the kernel tells it, for real loopback connections over IPv4 and IPv6
// and for a connection another user made.
#include "engine/agent/tcp_socket_owner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <cstdio>
#include <string>
#include <vector>

namespace lumora::agent {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(TcpSocketOwnerTest, BothEndsOfALoopbackConnection) {
  for (const std::string& loopback : std::vector<std::string>{"127.0.0.1", "::1"}) {
    asio::io_context io;
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    const tcp::endpoint listen_at(asio::ip::make_address(loopback), 0);
    acceptor.open(listen_at.protocol(), error);
    if (!error) acceptor.bind(listen_at, error);
    if (!error) acceptor.listen(4, error);
    if (error && loopback == "::1") {
      std::printf("skipped ::1: %s\n", error.message().c_str());
      continue;
    }
    ASSERT_FALSE(error) << loopback << ": " << error.message();
    tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    tcp::socket server = acceptor.accept();

    const tcp::endpoint client_end = client.local_endpoint();
    const tcp::endpoint server_end = server.local_endpoint();
    EXPECT_EQ(TcpSocketOwner(client_end, server_end), geteuid()) << loopback;
    EXPECT_EQ(TcpSocketOwner(server_end, client_end), geteuid()) << loopback;
    // Only the exact pair of ends names a socket; the listener is not found through a half.
    const tcp::endpoint elsewhere(client_end.address(),
                                  static_cast<std::uint16_t>(client_end.port() + 1));
    EXPECT_EQ(TcpSocketOwner(elsewhere, server_end), std::nullopt) << loopback;
    EXPECT_EQ(TcpSocketOwner(acceptor.local_endpoint(), tcp::endpoint(listen_at.address(), 0)),
              std::nullopt)
        << loopback;
    client.close();
    server.close();
  }
  EXPECT_EQ(TcpSocketOwner(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 1),
                           tcp::endpoint(asio::ip::make_address("::1"), 2)),
            std::nullopt)
      << "ends of two families";
}

TEST(TcpSocketOwnerTest, AnotherUsersSocket) {
  if (geteuid() != 0) GTEST_SKIP() << "switching to another user needs root";
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const std::uint16_t port = acceptor.local_endpoint().port();
  int hold[2];
  ASSERT_EQ(pipe(hold), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Only system calls from here on; the connection stays until the parent closes the pipe.
    close(hold[1]);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(4);
    char byte = 0;
    (void)!read(hold[0], &byte, 1);
    _exit(0);
  }
  close(hold[0]);
  tcp::socket server = acceptor.accept();
  EXPECT_EQ(TcpSocketOwner(server.remote_endpoint(), server.local_endpoint()), uid_t{65534});
  EXPECT_EQ(TcpSocketOwner(server.local_endpoint(), server.remote_endpoint()), geteuid());
  close(hold[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace lumora::agent
