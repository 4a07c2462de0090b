// A fake Tuya light on 127.0.0.x:6668 that speaks real 3.3, 3.4 and 3.5 frames from its own
// thread: the session-key exchange, queries, sets, heartbeats and its own status reports, with
// switches for what real lights do wrong (a bad proof, a wrong key, refusals, return codes,
// garbage, oversized frames, silence). One fake per loopback address.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/json/object.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/tuya/fake_tuya_wire.h"

namespace lumora::testing {

class FakeTuyaDevice {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 6668;  // 0: any free port, which Port() then gives
    std::string dev_id = "bf0123456789abcdefgh";
    std::string local_key = "0123456789abcdef";
    int version = 33;  // 33, 34 or 35
    boost::json::object dps;
  };

  enum class Confirm { EchoThenReport, EchoOnly, ReportOnly };

  // One request as the fake read it: its command and its JSON text (empty when none).
  struct Seen {
    std::uint32_t command = 0;
    std::string text;
  };

  explicit FakeTuyaDevice(Options options);
  ~FakeTuyaDevice();
  FakeTuyaDevice(const FakeTuyaDevice&) = delete;
  FakeTuyaDevice& operator=(const FakeTuyaDevice&) = delete;

  const Options& Config() const { return options_; }
  std::uint16_t Port() const { return port_; }

  // The plain query is answered "data format error"; the explicit form (command 13) is served.
  void SetDevice22(bool on);
  // The explicit query form is refused as well, without data points.
  void SetDevice22Refuses(bool on);
  // The command 4 answer carries a proof that does not match.
  void SetBadProof(bool on);
  // The next exchange picks a nonce whose session key begins with a zero byte.
  void SetZeroFirstByteOnce(bool on);
  // The command 4 answer shares its write with the first half of a status report of these
  // points, sealed under the session key that is about to be agreed; SendHeldReportRest sends
  // the second half.
  void SetReportWithExchangeAnswer(boost::json::object dps);
  void SendHeldReportRest();
  // Reads everything, answers nothing.
  void SetSilent(bool on);
  void SetSetReturnCode(std::uint32_t code);
  void SetConfirm(Confirm confirm);
  // Sets of more than one point are answered with return code 1.
  void SetRejectBatches(bool on);
  // A set of this point alone is answered with return code 1.
  void RejectPoint(std::string id);
  // Sent just before the next reply.
  void SetBeforeNextReply(tuya_wire::Bytes bytes);
  // A header that claims 5000 bytes, sent before the next reply.
  void SetOversizeBeforeNextReply();

  // A status report of these points from the light itself.
  void Report(boost::json::object dps);
  void SendRaw(tuya_wire::Bytes bytes);
  void CloseConnection();

  std::vector<Seen> Requests() const;
  std::vector<boost::json::object> Sets() const;
  int Count(std::uint32_t command) const;
  int Connections() const;
  int ClosedForWrongKey() const;
  // Command 3 frames read, answered or not.
  int ExchangeStarts() const;
  // Connections this fake has taken in and serves under their final key: at once on 3.3, after
  // the key exchange's finish on 3.4 and 3.5. A session's connect can return before that.
  int ReadyConnections() const;
  boost::json::object Dps() const;
  // Waits in real time, bounded, until the predicate over the fake holds.
  bool WaitUntil(const std::function<bool()>& predicate,
                 std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

 private:
  struct Conn;

  void Accept();
  void Serve(std::shared_ptr<Conn> conn);
  void Handle(const std::shared_ptr<Conn>& conn, std::uint32_t command, tuya_wire::Bytes body);
  void Close(const std::shared_ptr<Conn>& conn, bool wrong_key);
  void Send(const std::shared_ptr<Conn>& conn, std::uint32_t command, std::uint32_t rc,
            const std::string& json, bool header, bool reply);
  tuya_wire::Bytes Frame(const std::shared_ptr<Conn>& conn, std::uint32_t command, std::uint32_t rc,
                         const tuya_wire::Bytes& body, tuya_wire::View key);
  std::string StatusJson(const boost::json::object& dps) const;
  void Notify();

  const Options options_;
  std::uint16_t port_ = 0;
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  boost::json::object dps_;
  bool device22_ = false;
  bool device22_refuses_ = false;
  bool bad_proof_ = false;
  bool zero_first_byte_ = false;
  bool silent_ = false;
  std::optional<boost::json::object> report_with_answer_;
  tuya_wire::Bytes held_rest_;
  std::uint32_t set_rc_ = 0;
  Confirm confirm_ = Confirm::EchoThenReport;
  bool reject_batches_ = false;
  std::set<std::string> rejected_points_;
  tuya_wire::Bytes before_next_reply_;
  std::vector<Seen> seen_;
  std::vector<boost::json::object> sets_;
  int connections_ = 0;
  int closed_wrong_key_ = 0;
  int exchange_starts_ = 0;
  int ready_connections_ = 0;
  std::shared_ptr<Conn> current_;
};

}  // namespace lumora::testing
