/*
 * Plays the studio's end of a Unix socket, with one thread accepting and reading while the test
 * thread sends and waits. Serve appends what arrives to received_ and signals cv_, on which the
 * two Wait methods sleep. mu_ guards the client descriptor, flags and counters. Other threads only
 * shut the client down; Serve then notices the end and closes it.
 */
#include "testing/kivo/fake_kivo_studio.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace lumora::testing {

FakeKivoStudio::FakeKivoStudio(std::string path) : path_(std::move(path)) {
  ::unlink(path_.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves room for the terminating zero copied below: with the 108 bytes of Linux, a path may
  // have 107.
  if (path_.size() >= sizeof(address.sun_path)) throw std::invalid_argument("path too long");
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      ::listen(listener_, 4) != 0)
    throw std::runtime_error("the fake studio cannot listen");
  // Started last, because Serve accepts on listener_ at once.
  thread_ = std::thread([this] { Serve(); });
}

FakeKivoStudio::~FakeKivoStudio() {
  {
    // Set before the shutdowns, so a client accepted just now is closed by Serve rather than
    // served. The shutdowns wake a blocked accept or poll, and the listener is closed only after
    // the join.
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  ::shutdown(listener_, SHUT_RDWR);
  CloseClient();
  thread_.join();
  ::close(listener_);
  ::unlink(path_.c_str());
}

std::string FakeKivoStudio::Frame(std::uint8_t type, std::string_view payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string frame(1, static_cast<char>(type));
  // Highest byte first: a payload of 258 bytes gives 0, 0, 1, 2.
  for (int shift = 24; shift >= 0; shift -= 8) frame += static_cast<char>((n >> shift) & 0xFF);
  frame += payload;
  return frame;
}

std::string FakeKivoStudio::Enumerate(const std::string& scenes_json) {
  return Frame(1, R"({"type":"enumerate","scenes":)" + scenes_json + "}");
}

std::string FakeKivoStudio::State(const std::string& scene_id) {
  // The id goes in unescaped, so it must not hold quotes or backslashes.
  return Frame(1, R"({"type":"state","state":{"scene":{"id":")" + scene_id + R"("}}})");
}

void FakeKivoStudio::Serve() {
  for (;;) {
    const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    {
      std::lock_guard lock(mu_);
      if (stopping_) {
        ::close(client);
        return;
      }
      client_ = client;
      client_ended_ = false;
      ++accepted_;
    }
    cv_.notify_all();
    char buffer[4096];
    for (;;) {
      pollfd p{client, POLLIN, 0};
      // Waits without mu_, so Send can run. The 50 ms limit lets the loop check stopping_ even
      // when the client is silent.
      const int ready = ::poll(&p, 1, 50);
      if (ready == 0) {
        std::lock_guard lock(mu_);
        if (stopping_) break;
        continue;
      }
      const auto n = ready < 0 ? -1 : ::recv(client, buffer, sizeof(buffer), 0);
      std::lock_guard lock(mu_);
      // A read error counts as the client's end, just like an orderly close.
      if (n <= 0) {
        client_ended_ = true;
        cv_.notify_all();
        break;
      }
      received_.append(buffer, static_cast<std::size_t>(n));
      cv_.notify_all();
    }
    // Only this thread closes the descriptor, so no other thread can use a reused number.
    std::lock_guard lock(mu_);
    ::close(client);
    if (client_ == client) client_ = -1;
  }
}

bool FakeKivoStudio::WaitForClient(std::size_t bytes, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // received_ is not cleared between clients: if the first sent 10 bytes, waiting for 5 from the
  // second takes bytes = 15.
  return cv_.wait_for(lock, timeout, [&] { return client_ >= 0 && received_.size() >= bytes; });
}

bool FakeKivoStudio::WaitForClientEnd(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mu_);
  // Stays true after the end until the next client is accepted.
  return cv_.wait_for(lock, timeout, [&] { return client_ended_; });
}

void FakeKivoStudio::Send(std::string_view bytes) {
  // Held while sending, so the serving thread cannot close the descriptor meanwhile.
  std::lock_guard lock(mu_);
  const int client = client_;
  while (client >= 0 && !bytes.empty()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error return instead of a SIGPIPE that would kill the test process.
    const auto n = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void FakeKivoStudio::CloseClient() {
  std::lock_guard lock(mu_);
  if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
}

std::string FakeKivoStudio::Received() const {
  std::lock_guard lock(mu_);
  return received_;
}

int FakeKivoStudio::Accepted() const {
  std::lock_guard lock(mu_);
  return accepted_;
}

}  // namespace lumora::testing
