// A fake Tuya broadcaster on one loopback address: sends discovery datagrams in the four forms
// lights use, and listens on its own address's port 7000 for the system's discovery requests,
// answering each with a datagram of its own.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/tuya/fake_tuya_wire.h"

namespace lumora::testing {

class FakeTuyaBroadcaster {
 public:
  enum class Form {
    Plain55AA,      // JSON inside a 55AA frame with a CRC (3.1 lights)
    Encrypted55AA,  // AES-ECB under the broadcast key inside a 55AA frame (3.3, 3.4)
    Frame6699,      // AES-GCM 6699 frame under the broadcast key (3.5)
    Bare,           // the JSON itself, or AES-ECB of it without a frame
  };

  struct Datagram {
    Form form = Form::Encrypted55AA;
    std::string json;
    bool encrypt_bare = false;      // Bare only: send AES-ECB of the JSON
    bool return_code_6699 = false;  // Frame6699 only: 4 return-code bytes before the JSON
    bool break_check = false;       // a wrong CRC or tag
  };

  // Binds `address`:7000 to hear requests.
  explicit FakeTuyaBroadcaster(std::string address);
  ~FakeTuyaBroadcaster();

  static tuya_wire::Bytes Build(const Datagram& d);
  void Send(const Datagram& d, std::uint16_t port, const std::string& to = "127.0.0.1");
  void SendRaw(const tuya_wire::Bytes& bytes, std::uint16_t port,
               const std::string& to = "127.0.0.1");
  // Answered to each request, sent to the requesting address's port 7000.
  void AnswerRequestsWith(std::optional<Datagram> answer);

  // The decrypted JSON of every request heard, in order.
  std::vector<std::string> Requests() const;
  bool WaitForRequests(std::size_t n,
                       std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  void Receive();

  const std::string address_;
  boost::asio::io_context io_;
  boost::asio::ip::udp::socket listen_;
  boost::asio::ip::udp::socket send_;
  boost::asio::ip::udp::endpoint from_;
  std::uint8_t buffer_[2048];
  std::thread thread_;

  mutable std::mutex mu_;
  std::vector<std::string> requests_;
  std::optional<Datagram> answer_;
};

}  // namespace lumora::testing
