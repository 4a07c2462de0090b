/*
 * Acts as a light over TCP for protocol versions 33, 34 and 35. Accept makes a Conn for each
 * client; Serve cuts frames out of its byte stream and passes them to Handle, which decrypts,
 * checks, records and answers. On 34 and 35, commands 3 and 5 settle a session key that replaces
 * the local key, while 33 keeps the local key throughout. Once the thread runs, connections are
 * touched only there, so test calls that need one are posted to it. Settings, counters and dps_
 * are shared with the test under mu_.
 */
#include "testing/tuya/fake_tuya_device.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/json.hpp>
#include <cstring>

namespace lumora::testing {

namespace asio = boost::asio;
namespace json = boost::json;
using asio::ip::tcp;
using namespace tuya_wire;

// State of one client connection, used on the I/O thread without a lock. Serve's coroutine and
// current_ share ownership, so an older connection is still served after a newer one has become
// current_.
struct FakeTuyaDevice::Conn {
  explicit Conn(tcp::socket s) : socket(std::move(s)) {}
  tcp::socket socket;
  Bytes key;  // the frame key: the local key until the exchange finished
  // The client's nonce, taken from its command 3.
  Bytes local_nonce;
  // The fake's nonce, drawn anew for each exchange.
  Bytes remote_nonce;
  // Raised before use, so the first frame sent carries 1.
  std::uint32_t seq = 0;
  bool open = true;
};

namespace {

// Commands whose payload comes without the 15-byte version header. For the others Handle strips
// it, before or after decryption depending on the version.
bool HasNoHeader(std::uint32_t cmd) {
  switch (cmd) {
    case 3:
    case 4:
    case 5:
    case 9:
    case 10:
    case 16:
    case 18:
    case 64:
      return true;
    default:
      return false;
  }
}

// The version's three characters followed by twelve zero bytes.
Bytes Header(int version) {
  Bytes h(15, 0);
  const std::string v = version == 33 ? "3.3" : version == 34 ? "3.4" : "3.5";
  std::memcpy(h.data(), v.data(), 3);
  return h;
}

// Reads 16 bytes of each input, so both must be at least that long.
Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes x(16);
  for (int i = 0; i < 16; ++i) x[i] = a[i] ^ b[i];
  return x;
}

// Encrypts the XOR of the two nonces under the local key and keeps the first 16 bytes. Version 35
// uses GCM with the first 12 bytes of the client's nonce; 34 uses ECB. Both sides can compute it
// once each knows both nonces.
Bytes SessionKey(int version, const Bytes& local_key, const Bytes& ln, const Bytes& rn) {
  const Bytes x = Xor(ln, rn);
  Bytes key =
      version == 35 ? GcmSeal(local_key, View(ln.data(), 12), x, {}) : EcbEncrypt(local_key, x);
  key.resize(16);
  return key;
}

// The data points a request's JSON names: "dps", or "data"."dps".
std::optional<json::object> DpsOf(const std::string& text) {
  boost::system::error_code ec;
  json::value v = json::parse(text, ec);
  if (ec || !v.is_object()) return std::nullopt;
  if (auto* d = v.as_object().if_contains("dps"); d && d->is_object()) return d->as_object();
  if (auto* data = v.as_object().if_contains("data"); data && data->is_object()) {
    if (auto* d = data->as_object().if_contains("dps"); d && d->is_object()) return d->as_object();
  }
  return std::nullopt;
}

bool IsJson(const std::string& text) {
  boost::system::error_code ec;
  (void)json::parse(text, ec);
  return !ec;
}

}  // namespace

FakeTuyaDevice::FakeTuyaDevice(Options options)
    : options_(std::move(options)), acceptor_(io_), dps_(options_.dps) {
  const tcp::endpoint at(asio::ip::make_address(options_.address), options_.port);
  acceptor_.open(at.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(at);
  acceptor_.listen();
  // Read back because a configured port of 0 lets the system choose.
  port_ = acceptor_.local_endpoint().port();
  // The pending accept gives run() work to wait for; without it the thread would end at once.
  Accept();
  thread_ = std::thread([this] { io_.run(); });
}

FakeTuyaDevice::~FakeTuyaDevice() {
  // Posted so the sockets are closed on the thread that uses them; stopping io_ lets the join
  // return.
  asio::post(io_, [this] {
    boost::system::error_code ec;
    acceptor_.close(ec);
    if (current_) current_->socket.close(ec);
    io_.stop();
  });
  thread_.join();
}

void FakeTuyaDevice::Accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
    if (ec) return;
    auto conn = std::make_shared<Conn>(std::move(socket));
    conn->key.assign(options_.local_key.begin(), options_.local_key.end());
    {
      std::lock_guard lock(mu_);
      ++connections_;
      // Version 33 has no key exchange, so its connection is ready as soon as it is accepted.
      if (options_.version == 33) ++ready_connections_;
      // The newest connection becomes the target of Report, SendRaw and CloseConnection.
      current_ = conn;
    }
    Notify();
    Serve(conn);
    Accept();
  });
}

void FakeTuyaDevice::Serve(std::shared_ptr<Conn> conn) {
  asio::co_spawn(
      io_,
      [this, conn]() -> asio::awaitable<void> {
        Bytes buffer;
        std::uint8_t chunk[2048];
        for (;;) {
          const auto r = co_await conn->socket.async_read_some(asio::buffer(chunk),
                                                               asio::as_tuple(asio::use_awaitable));
          if (std::get<0>(r)) break;
          buffer.insert(buffer.end(), chunk, chunk + std::get<1>(r));
          // A read can bring part of a frame or several frames, so this goes on until the buffer
          // yields no more.
          for (;;) {
            const long at = FindPrefix(buffer);
            if (at < 0) {
              buffer.clear();
              break;
            }
            // Drops stray bytes ahead of the prefix, so Parse starts on a frame.
            buffer.erase(buffer.begin(), buffer.begin() + at);
            // Chosen anew for each frame, because Handle may have changed the key since the last
            // one, even within a single read. Version 33 frames are parsed without a key.
            const View frame_key = options_.version == 33 ? View{} : View(conn->key);
            bool bad = false;
            std::optional<Parsed> p = Parse(buffer, frame_key, bad);
            // The bytes stay in the buffer and the next read adds to them.
            if (!p) break;
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<long>(p->size));
            if (bad) {
              Close(conn, true);
              co_return;
            }
            Handle(conn, p->cmd, std::move(p->payload));
            if (!conn->open) co_return;
          }
        }
        // Reached when the read fails or the client hangs up; work posted later then skips this
        // connection.
        conn->open = false;
      },
      asio::detached);
}

// wrong_key separates a close caused by undecipherable or unproven input from one the test asked
// for; only the first is counted.
void FakeTuyaDevice::Close(const std::shared_ptr<Conn>& conn, bool wrong_key) {
  // Counted before the close, so a session that sees the close also sees the count.
  {
    std::lock_guard lock(mu_);
    if (wrong_key) ++closed_wrong_key_;
  }
  boost::system::error_code ec;
  conn->socket.close(ec);
  conn->open = false;
  Notify();
}

// Wraps a body as the version needs. On 35 the return code goes in front of the body as four
// bytes, high byte first (1 becomes 0 0 0 1), and is sealed with it; the 55AA frame takes it as a
// separate argument. Only 34 passes its key to that frame.
Bytes FakeTuyaDevice::Frame(const std::shared_ptr<Conn>& conn, std::uint32_t command,
                            std::uint32_t rc, const Bytes& body, View key) {
  const std::uint32_t seq = ++conn->seq;
  if (options_.version == 35) {
    Bytes plain;
    for (int shift = 24; shift >= 0; shift -= 8)
      plain.push_back(static_cast<std::uint8_t>(rc >> shift));
    plain.insert(plain.end(), body.begin(), body.end());
    return Frame6699(seq, command, plain, key, Random(12));
  }
  return Frame55AA(seq, command, rc, body, options_.version == 34 ? key : View{});
}

// Places the version header by version: 33 puts it in the clear before the encrypted text, 34
// encrypts header and text together, and 35 leaves both for Frame to seal. Empty text gives an
// empty body, without a header even when one is asked for.
void FakeTuyaDevice::Send(const std::shared_ptr<Conn>& conn, std::uint32_t command,
                          std::uint32_t rc, const std::string& text, bool header, bool reply) {
  Bytes body;
  if (!text.empty()) {
    Bytes plain;
    if (header && options_.version != 33) plain = Header(options_.version);
    plain.insert(plain.end(), text.begin(), text.end());
    if (options_.version == 35) {
      body = plain;
    } else {
      body = EcbEncrypt(conn->key, plain);
      if (header && options_.version == 33) {
        Bytes h = Header(33);
        h.insert(h.end(), body.begin(), body.end());
        body = std::move(h);
      }
    }
  }
  Bytes out;
  if (reply) {
    std::lock_guard lock(mu_);
    // The swap empties the member, so the bytes go out once. Unprompted reports pass reply as
    // false and leave them for the next real reply.
    out.swap(before_next_reply_);
  }
  const Bytes frame = Frame(conn, command, rc, body, conn->key);
  out.insert(out.end(), frame.begin(), frame.end());
  boost::system::error_code ec;
  // Blocks until all is written, so frames from different calls cannot mix.
  asio::write(conn->socket, asio::buffer(out), ec);
}

// Version 33 has "dps" at the top level; the others nest it in "data".
std::string FakeTuyaDevice::StatusJson(const json::object& dps) const {
  json::object o;
  if (options_.version == 33) {
    o["devId"] = options_.dev_id;
    o["dps"] = dps;
    o["t"] = 1700000000;
  } else {
    o["protocol"] = 4;
    o["t"] = 1700000000;
    json::object data;
    data["dps"] = dps;
    o["data"] = std::move(data);
  }
  return json::serialize(o);
}

// Works in a fixed order: decrypt and check, finish a key exchange, record, stop if silent, then
// answer. A payload that fails to decrypt closes the connection before anything is recorded.
void FakeTuyaDevice::Handle(const std::shared_ptr<Conn>& conn, std::uint32_t command,
                            Bytes payload) {
  const int version = options_.version;
  std::string text;
  // These two carry raw nonce and proof bytes instead of text. On 34 the body has its own
  // encryption layer; on 35 the payload is used as Parse returned it.
  if (command == 3 || command == 5) {
    if (version == 34) {
      auto plain = EcbDecrypt(conn->key, payload);
      if (!plain) return Close(conn, true);
      payload = *plain;
    }
  } else if (!payload.empty()) {
    Bytes cipher = payload;
    if (version == 33) {
      // On 33 the header lies outside the encryption, so it comes off first; on the other versions
      // it is removed after decryption.
      if (!HasNoHeader(command)) cipher.erase(cipher.begin(), cipher.begin() + 15);
      auto plain = EcbDecrypt(conn->key, cipher);
      if (!plain) return Close(conn, true);
      payload = *plain;
    } else if (version == 34) {
      auto plain = EcbDecrypt(conn->key, cipher);
      if (!plain) return Close(conn, true);
      payload = *plain;
    }
    if (version != 33 && !HasNoHeader(command) && payload.size() >= 15) {
      payload.erase(payload.begin(), payload.begin() + 15);
    }
    text = Text(payload);
    // A frame sealed under another key still has a good CRC on 3.3: its text gives it away.
    if ((command == 7 || command == 10 || command == 13) && !IsJson(text)) {
      return Close(conn, true);
    }
  }

  const Bytes local(options_.local_key.begin(), options_.local_key.end());
  // Finishing the exchange answers nothing, so silence does not hold it back.
  if (command == 5 && version != 33) {
    // The client proves it holds the local key by returning the HMAC of the fake's nonce.
    const auto expected = Hmac(local, conn->remote_nonce);
    if (payload.size() < 32 || std::memcmp(payload.data(), expected.data(), 32) != 0) {
      return Close(conn, true);
    }
    // Switched only now, because the finish frame itself still came under the local key.
    conn->key = SessionKey(version, local, conn->local_nonce, conn->remote_nonce);
    {
      std::lock_guard lock(mu_);
      ++ready_connections_;
    }
    Notify();
    return;
  }
  bool silent = false;
  {
    std::lock_guard lock(mu_);
    // Command 3 is only counted, and on 34 and 35 command 5 has already returned, so the recorded
    // requests hold no exchange steps there.
    if (command != 3) seen_.push_back({command, text});
    if (command == 3) ++exchange_starts_;
    silent = silent_;
  }
  Notify();
  // The request stays recorded, but a set is neither applied nor added to sets_.
  if (silent) return;

  if (command == 3 && version != 33) {
    // A client may start over on an open connection, which puts the key back to the local one.
    conn->key = local;
    conn->local_nonce = payload;
    bool zero = false;
    bool bad = false;
    std::optional<json::object> report;
    {
      std::lock_guard lock(mu_);
      // The zero byte and the attached report are used up by one exchange; the bad proof stays
      // until the test turns it off.
      zero = std::exchange(zero_first_byte_, false);
      bad = bad_proof_;
      report = std::exchange(report_with_answer_, std::nullopt);
    }
    // A session key whose first byte is 0 makes the client start over; only the test that
    // asks for one gets it, so no other test depends on the draw.
    do {
      conn->remote_nonce = Random(16);
    } while ((SessionKey(version, local, conn->local_nonce, conn->remote_nonce)[0] == 0) != zero);
    auto proof = Hmac(local, conn->local_nonce);
    // Changes the proof's value but not its length.
    if (bad) proof[0] ^= 0xFF;
    Bytes body = conn->remote_nonce;
    body.insert(body.end(), proof.begin(), proof.end());
    if (version == 34) body = EcbEncrypt(local, body);
    // Sent under the local key, since the client needs this nonce before it can work out the
    // session key.
    Bytes frame = Frame(conn, 4, 0, body, local);
    if (report) {
      // Sealed ahead under the key the finish frame will settle.
      const Bytes session = SessionKey(version, local, conn->local_nonce, conn->remote_nonce);
      std::string text = StatusJson(*report);
      Bytes plain = Header(version);
      plain.insert(plain.end(), text.begin(), text.end());
      const Bytes sealed = version == 35 ? plain : EcbEncrypt(session, plain);
      const Bytes status = Frame(conn, 8, 0, sealed, session);
      // Half of it now, the rest when the test asks: only a kept buffer can join the two.
      const auto half = static_cast<long>(status.size() / 2);
      // Goes out in the same write as the answer. A status of 101 bytes sends 50 here and holds
      // back 51.
      frame.insert(frame.end(), status.begin(), status.begin() + half);
      std::lock_guard lock(mu_);
      held_rest_.assign(status.begin() + half, status.end());
    }
    boost::system::error_code ec;
    asio::write(conn->socket, asio::buffer(frame), ec);
    return;
  }
  if (command == 9) return Send(conn, 9, 0, "", false, true);

  json::object dps;
  {
    std::lock_guard lock(mu_);
    dps = dps_;
  }
  if (command == 10 || command == 16) {
    bool refuse = false;
    {
      std::lock_guard lock(mu_);
      refuse = device22_;
    }
    // The refusal shows only in the text; the return code stays 0.
    if (refuse) return Send(conn, command, 0, "data format error", false, true);
    json::object o;
    o["devId"] = options_.dev_id;
    o["dps"] = dps;
    return Send(conn, command, 0, json::serialize(o), false, true);
  }
  if (command == 7 || command == 13) {
    std::optional<json::object> asked = DpsOf(text);
    // A request that names no data points was recorded but gets no reply.
    if (!asked) return;
    // Nulls in every point make a query: {"1":null,"20":null} asks, {"1":true,"20":null} sets. An
    // empty object is not a query and passes on as a set of nothing, except for command 13 on 33,
    // which is always a query.
    bool all_null = !asked->empty();
    for (const auto& m : *asked) all_null = all_null && m.value().is_null();
    if (all_null || (version == 33 && command == 13)) {
      bool refuses = false;
      {
        std::lock_guard lock(mu_);
        refuses = device22_refuses_;
      }
      if (refuses) return Send(conn, 13, 0, "data format error", true, true);
      json::object answer;
      for (const auto& m : *asked) {
        // Points the device does not have are left out of the answer.
        if (auto* v = dps.if_contains(m.key())) answer[m.key()] = *v;
      }
      return Send(conn, 8, 0, StatusJson(answer), true, true);
    }
    std::uint32_t rc = 0;
    Confirm confirm = Confirm::EchoThenReport;
    {
      std::lock_guard lock(mu_);
      // Refused sets are kept too, so Sets() shows what was asked and Dps() what took effect.
      sets_.push_back(*asked);
      rc = set_rc_;
      // Either rejection rule overrides the configured code with 1. The per-point rule looks only
      // at sets of a single point.
      if (reject_batches_ && asked->size() > 1) rc = 1;
      if (asked->size() == 1 && rejected_points_.contains(std::string(asked->begin()->key()))) {
        rc = 1;
      }
      confirm = confirm_;
      // A refused set changes no point, not even part of a batch.
      if (rc == 0) {
        for (const auto& m : *asked) dps_[m.key()] = m.value();
      }
    }
    Notify();
    // A refusal is echoed whatever the confirm mode, as it would otherwise go unseen. A successful
    // set gets the echo, the report or both, echo first.
    if (confirm != Confirm::ReportOnly || rc != 0) Send(conn, command, rc, "", false, true);
    if (rc == 0 && confirm != Confirm::EchoOnly) Send(conn, 8, 0, StatusJson(*asked), true, false);
  }
}

void FakeTuyaDevice::Notify() { cv_.notify_all(); }

void FakeTuyaDevice::SetDevice22(bool on) {
  std::lock_guard lock(mu_);
  device22_ = on;
}
void FakeTuyaDevice::SetDevice22Refuses(bool on) {
  std::lock_guard lock(mu_);
  device22_refuses_ = on;
}
void FakeTuyaDevice::SetBadProof(bool on) {
  std::lock_guard lock(mu_);
  bad_proof_ = on;
}
void FakeTuyaDevice::SetZeroFirstByteOnce(bool on) {
  std::lock_guard lock(mu_);
  zero_first_byte_ = on;
}
void FakeTuyaDevice::SetReportWithExchangeAnswer(json::object dps) {
  std::lock_guard lock(mu_);
  report_with_answer_ = std::move(dps);
}
// Completes the report begun with the exchange answer. The held bytes are taken out, so a second
// call has nothing left to send.
void FakeTuyaDevice::SendHeldReportRest() {
  Bytes rest;
  {
    std::lock_guard lock(mu_);
    rest.swap(held_rest_);
  }
  SendRaw(std::move(rest));
}
void FakeTuyaDevice::SetSilent(bool on) {
  std::lock_guard lock(mu_);
  silent_ = on;
}
void FakeTuyaDevice::SetSetReturnCode(std::uint32_t code) {
  std::lock_guard lock(mu_);
  set_rc_ = code;
}
void FakeTuyaDevice::SetConfirm(Confirm confirm) {
  std::lock_guard lock(mu_);
  confirm_ = confirm;
}
void FakeTuyaDevice::SetRejectBatches(bool on) {
  std::lock_guard lock(mu_);
  reject_batches_ = on;
}
void FakeTuyaDevice::RejectPoint(std::string id) {
  std::lock_guard lock(mu_);
  rejected_points_.insert(std::move(id));
}
void FakeTuyaDevice::SetBeforeNextReply(Bytes bytes) {
  std::lock_guard lock(mu_);
  before_next_reply_ = std::move(bytes);
}
void FakeTuyaDevice::SetOversizeBeforeNextReply() {
  SetBeforeNextReply(Bytes{0x00, 0x00, 0x55, 0xAA, 0, 0, 0, 9, 0, 0, 0, 8, 0x00, 0x00, 0x13, 0x88});
}

void FakeTuyaDevice::Report(json::object dps) {
  asio::post(io_, [this, dps = std::move(dps)] {
    std::shared_ptr<Conn> conn;
    {
      std::lock_guard lock(mu_);
      // The state changes even with no open connection, so a later query returns the new values.
      for (const auto& m : dps) dps_[m.key()] = m.value();
      conn = current_;
    }
    if (conn && conn->open) Send(conn, 8, 0, StatusJson(dps), true, false);
    Notify();
  });
}

// Writes the bytes as given, without frame or encryption, and drops them when no connection is
// open.
void FakeTuyaDevice::SendRaw(Bytes bytes) {
  asio::post(io_, [this, bytes = std::move(bytes)] {
    std::shared_ptr<Conn> conn;
    {
      std::lock_guard lock(mu_);
      conn = current_;
    }
    boost::system::error_code ec;
    if (conn && conn->open) asio::write(conn->socket, asio::buffer(bytes), ec);
  });
}

void FakeTuyaDevice::CloseConnection() {
  asio::post(io_, [this] {
    std::shared_ptr<Conn> conn;
    {
      std::lock_guard lock(mu_);
      conn = current_;
    }
    if (conn) Close(conn, false);
  });
}

std::vector<FakeTuyaDevice::Seen> FakeTuyaDevice::Requests() const {
  std::lock_guard lock(mu_);
  return seen_;
}

std::vector<json::object> FakeTuyaDevice::Sets() const {
  std::lock_guard lock(mu_);
  return sets_;
}

// Counts recorded requests only; key exchanges have their own counter in ExchangeStarts.
int FakeTuyaDevice::Count(std::uint32_t command) const {
  std::lock_guard lock(mu_);
  int n = 0;
  for (const Seen& s : seen_) n += s.command == command ? 1 : 0;
  return n;
}

int FakeTuyaDevice::Connections() const {
  std::lock_guard lock(mu_);
  return connections_;
}

int FakeTuyaDevice::ReadyConnections() const {
  std::lock_guard lock(mu_);
  return ready_connections_;
}

int FakeTuyaDevice::ExchangeStarts() const {
  std::lock_guard lock(mu_);
  return exchange_starts_;
}

int FakeTuyaDevice::ClosedForWrongKey() const {
  std::lock_guard lock(mu_);
  return closed_wrong_key_;
}

json::object FakeTuyaDevice::Dps() const {
  std::lock_guard lock(mu_);
  return dps_;
}

bool FakeTuyaDevice::WaitUntil(const std::function<bool()>& predicate,
                               std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Runs without holding mu_, so the predicate may call getters such as Count that lock it. It is
  // tested before the time limit, so a zero limit still gives it one try.
  while (!predicate()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::unique_lock lock(mu_);
    // The short timeout covers a notification that came between the test and the wait, which would
    // otherwise be missed.
    cv_.wait_for(lock, std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace lumora::testing
