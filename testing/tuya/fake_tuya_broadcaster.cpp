/*
 * Builds discovery datagrams in four wire forms and sends them over UDP, while a background thread
 * listens on port 7000 of the same address. What it hears goes through Parse. A request that
 * passes is recorded as text under mu_, and if an answer is set and the text is a JSON object with
 * a string "ip", the answer goes to that address. Sending happens on the caller's thread and on
 * the I/O thread, so mu_ guards the sending socket as well as the requests and the answer.
 */
#include "testing/tuya/fake_tuya_broadcaster.h"

#include <boost/asio/post.hpp>
#include <boost/json.hpp>

namespace lumora::testing {

namespace asio = boost::asio;
using asio::ip::udp;
using namespace tuya_wire;

FakeTuyaBroadcaster::FakeTuyaBroadcaster(std::string address)
    : address_(std::move(address)), listen_(io_), send_(io_) {
  const udp::endpoint at(asio::ip::make_address(address_), 7000);
  listen_.open(at.protocol());
  listen_.set_option(asio::socket_base::reuse_address(true));
  listen_.bind(at);
  send_.open(udp::v4());
  // Port 0 takes any free port; binding to address_ makes the datagrams arrive from this fake's
  // own address.
  send_.bind(udp::endpoint(asio::ip::make_address(address_), 0));
  // Queued before the thread starts, because run() returns at once when it has no work.
  Receive();
  thread_ = std::thread([this] { io_.run(); });
}

FakeTuyaBroadcaster::~FakeTuyaBroadcaster() {
  asio::post(io_, [this] {
    boost::system::error_code ec;
    listen_.close(ec);
    io_.stop();
  });
  thread_.join();
}

Bytes FakeTuyaBroadcaster::Build(const Datagram& d) {
  const Bytes key = BroadcastKey();
  Bytes out;
  switch (d.form) {
    case Form::Plain55AA:
      out = Frame55AA(0, 0x13, 0, Of(d.json), {});
      break;
    case Form::Encrypted55AA:
      out = Frame55AA(0, 0x13, 0, EcbEncrypt(key, Of(d.json)), {});
      break;
    case Form::Frame6699: {
      Bytes plain;
      if (d.return_code_6699) plain = {0, 0, 0, 0};
      plain.insert(plain.end(), d.json.begin(), d.json.end());
      out = Frame6699(0, 0x44, plain, key, Random(12));
      break;
    }
    case Form::Bare:
      out = d.encrypt_bare ? EcbEncrypt(key, Of(d.json)) : Bytes(d.json.begin(), d.json.end());
      break;
  }
  // The fifth byte from the end is the last byte of the CRC or tag, just ahead of the four-byte
  // suffix. Bare has neither, so the flag does nothing there.
  if (d.break_check && d.form != Form::Bare) out[out.size() - 5] ^= 0x01;
  return out;
}

void FakeTuyaBroadcaster::Send(const Datagram& d, std::uint16_t port, const std::string& to) {
  SendRaw(Build(d), port, to);
}

void FakeTuyaBroadcaster::SendRaw(const Bytes& bytes, std::uint16_t port, const std::string& to) {
  boost::system::error_code ec;
  std::lock_guard lock(mu_);
  send_.send_to(asio::buffer(bytes), udp::endpoint(asio::ip::make_address(to), port), 0, ec);
}

void FakeTuyaBroadcaster::AnswerRequestsWith(std::optional<Datagram> answer) {
  std::lock_guard lock(mu_);
  answer_ = std::move(answer);
}

void FakeTuyaBroadcaster::Receive() {
  listen_.async_receive_from(
      asio::buffer(buffer_), from_, [this](boost::system::error_code ec, std::size_t n) {
        if (ec) return;
        bool bad = false;
        const Bytes key = BroadcastKey();
        std::optional<Parsed> p = Parse(View(buffer_, n), key, bad);
        if (p && !bad) {
          const std::string text = Text(p->payload);
          std::optional<Datagram> answer;
          {
            std::lock_guard lock(mu_);
            requests_.push_back(text);
            // Copied out so the lock is released before Send, which takes mu_ itself and would
            // deadlock here.
            answer = answer_;
          }
          boost::system::error_code parse_ec;
          const boost::json::value v = boost::json::parse(text, parse_ec);
          if (answer && !parse_ec && v.is_object()) {
            if (const auto* ip = v.as_object().if_contains("ip"); ip && ip->is_string()) {
              Send(*answer, 7000, std::string(ip->as_string()));
            }
          }
        }
        // Queued again only when this datagram is done with, since buffer_ and from_ are reused.
        Receive();
      });
}

std::vector<std::string> FakeTuyaBroadcaster::Requests() const {
  std::lock_guard lock(mu_);
  return requests_;
}

bool FakeTuyaBroadcaster::WaitForRequests(std::size_t n, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (Requests().size() >= n) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One last look catches a request that came during the final sleep, and makes a zero limit a
  // plain check.
  return Requests().size() >= n;
}

}  // namespace lumora::testing
