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

namespace {

constexpr std::size_t kCommandLength = 105;

FakeRazerLight::Bytes Ack(std::uint8_t tag) { return {0xAA, 0x02, 0x00, 0x06, tag, 0x00}; }

FakeRazerLight::Bytes Foreign() { return {0xAA, 0x01, 0x00, 0x05, 0x00}; }

bool IsCommand(const FakeRazerLight::Bytes& buffer) {
  return buffer.size() >= 4 && buffer[2] == 0x00 && buffer[3] == 0x5F;
}

}  // namespace

FakeRazerLight::FakeRazerLight(Options options) : options_(std::move(options)), acceptor_(io_) {
  const tcp::endpoint at(asio::ip::make_address(options_.address), options_.port);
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
      std::lock_guard lock(mu_);
      ++connections_;
      conns_.push_back(conn);
    }
    changed_.notify_all();
    Serve(conn);
    Accept();
  });
}

std::size_t FakeRazerLight::FrameLength(Bytes& buffer) {
  for (;;) {
    std::size_t skip = 0;
    while (skip < buffer.size() && buffer[skip] != 0xAA) ++skip;
    if (skip > 0) {
      std::lock_guard lock(mu_);
      faults_.push_back(std::to_string(skip) + " bytes outside any frame");
      buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(skip));
    }
    if (buffer.size() < 4) return 0;
    // Command frames carry 0x5F where the short frames carry their length.
    const std::size_t length =
        IsCommand(buffer) ? kCommandLength : (std::size_t{buffer[2]} << 8 | buffer[3]);
    if (length < 5) {
      std::lock_guard lock(mu_);
      faults_.push_back("a frame of length " + std::to_string(length));
      buffer.erase(buffer.begin());
      continue;
    }
    return buffer.size() >= length ? length : 0;
  }
}

void FakeRazerLight::Check(const Bytes& frame) {
  std::string fault;
  if (frame[1] != 0x00) fault = "byte 1 is not 0x00";
  if (frame.size() == kCommandLength) {
    std::uint8_t sum = 0;
    for (std::size_t i = 2; i < 103; ++i) sum ^= frame[i];
    for (std::size_t i = 4; i < 10; ++i) {
      if (frame[i] != 0) fault = "header byte " + std::to_string(i) + " is not 0x00";
    }
    if (frame[103] != sum) fault = "checksum mismatch";
    if (frame[104] != 0) fault = "byte 104 is not 0x00";
  }
  std::lock_guard lock(mu_);
  frames_.push_back(frame);
  if (!fault.empty()) faults_.push_back("frame " + std::to_string(frames_.size()) + ": " + fault);
}

std::vector<FakeRazerLight::Bytes> FakeRazerLight::AnswersTo(const Bytes& frame, bool& close) {
  std::lock_guard lock(mu_);
  close = std::exchange(close_next_, false);
  if (close || silent_) return {};
  std::vector<Bytes> out;
  if (!junk_.empty()) out.push_back(std::exchange(junk_, {}));
  for (int i = 0; i < foreign_; ++i) out.push_back(Foreign());
  const bool mac_query = frame.size() == 5 && frame[4] == 0x89;
  if (!mac_query) {
    out.push_back(Ack(frame.size() > 10 ? frame[10] : frame[4]));
    return out;
  }
  for (int i = 0; i < other_mac_replies_; ++i) out.push_back(Ack(0x00));
  Bytes reply = {0xAA, 0x02, 0x00, 0x0B, 0x89};
  for (std::uint8_t b : options_.mac) reply.push_back(zero_mac_ ? 0x00 : b);
  out.push_back(std::move(reply));
  return out;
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
          while (const std::size_t length = FrameLength(buffer)) {
            const Bytes frame(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
            Check(frame);
            changed_.notify_all();
            bool close = false;
            const std::vector<Bytes> answers = AnswersTo(frame, close);
            if (close) {
              boost::system::error_code ec;
              conn->socket.shutdown(tcp::socket::shutdown_both, ec);
              conn->socket.close(ec);
              co_return;
            }
            std::chrono::milliseconds delay;
            {
              std::lock_guard lock(mu_);
              delay = ack_delay_;
            }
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

void FakeRazerLight::SetSilent(bool on) {
  std::lock_guard lock(mu_);
  silent_ = on;
}

void FakeRazerLight::SetCloseOnNextFrame(bool on) {
  std::lock_guard lock(mu_);
  close_next_ = on;
}

void FakeRazerLight::SetForeignRepliesBeforeEach(int count) {
  std::lock_guard lock(mu_);
  foreign_ = count;
}

void FakeRazerLight::SetOtherRepliesToMacQuery(int count) {
  std::lock_guard lock(mu_);
  other_mac_replies_ = count;
}

void FakeRazerLight::SetZeroMac(bool on) {
  std::lock_guard lock(mu_);
  zero_mac_ = on;
}

void FakeRazerLight::SetJunkBeforeNextReply(Bytes bytes) {
  std::lock_guard lock(mu_);
  junk_ = std::move(bytes);
}

void FakeRazerLight::SetAckDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  ack_delay_ = delay;
}

std::vector<FakeRazerLight::Bytes> FakeRazerLight::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

std::vector<std::string> FakeRazerLight::Faults() const {
  std::lock_guard lock(mu_);
  return faults_;
}

int FakeRazerLight::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

bool FakeRazerLight::WaitForFrames(std::size_t count, std::chrono::milliseconds within) const {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, within, [&] { return frames_.size() >= count; });
}

}  // namespace lumora::testing
