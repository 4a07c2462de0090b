#include "testing/razer/fake_razer_light.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace lumora::testing {

namespace asio = boost::asio;
using asio::ip::tcp;

struct FakeRazerLight::Conn {
  explicit Conn(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
};

FakeRazerLight::FakeRazerLight(Options options)
    : FakeRazerDevice(std::move(options)), acceptor_(io_) {
  const tcp::endpoint at(asio::ip::make_address(Config().address), Config().port);
  acceptor_.open(at.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(at);
  acceptor_.listen();
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

FakeRazerLight::~FakeRazerLight() {
  asio::post(io_, [this] {
    boost::system::error_code ec;
    acceptor_.close(ec);
    std::lock_guard lock(conns_mu_);
    for (const auto& weak : conns_) {
      if (auto conn = weak.lock()) conn->socket.close(ec);
    }
    io_.stop();
  });
  thread_.join();
}

void FakeRazerLight::Accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) return;
    auto conn = std::make_shared<Conn>(std::move(socket));
    {
      std::lock_guard lock(conns_mu_);
      conns_.push_back(conn);
    }
    Connected();
    Serve(conn);
    Accept();
  });
}

void FakeRazerLight::Serve(std::shared_ptr<Conn> conn) {
  asio::co_spawn(
      io_,
      [this, conn]() -> asio::awaitable<void> {
        constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);
        Bytes buffer;
        std::uint8_t chunk[1024];
        asio::steady_timer timer(io_);
        for (;;) {
          const auto r = co_await conn->socket.async_read_some(asio::buffer(chunk), kTuple);
          if (std::get<0>(r)) break;
          buffer.insert(buffer.end(), chunk, chunk + std::get<1>(r));
          for (;;) {
            bool taken = false;
            bool close = false;
            const std::vector<Bytes> answers = TakeFrame(buffer, taken, close);
            if (!taken) break;
            if (close) {
              boost::system::error_code ec;
              conn->socket.shutdown(tcp::socket::shutdown_both, ec);
              conn->socket.close(ec);
              co_return;
            }
            const std::chrono::milliseconds delay = AckDelay();
            if (delay.count() > 0 && !answers.empty()) {
              timer.expires_after(delay);
              co_await timer.async_wait(kTuple);
            }
            Bytes out;
            for (const Bytes& a : answers) out.insert(out.end(), a.begin(), a.end());
            if (!out.empty()) {
              const auto w = co_await asio::async_write(conn->socket, asio::buffer(out), kTuple);
              if (std::get<0>(w)) co_return;
            }
          }
        }
      },
      asio::detached);
}

}  // namespace lumora::testing
