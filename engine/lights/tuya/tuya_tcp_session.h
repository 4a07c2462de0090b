// One TCP connection to one Tuya light on port 6668: dials with Nagle off, negotiates the
// session key of versions 3.4 and 3.5, then runs a read loop that cuts frames from the stream,
// matches each to the one waiting request and raises the light's own reports. Every socket
// operation runs on the session's strand; every limit runs on the injected clock. Whatever ends
// the read loop ends Closed with its failure and fails the waiting request at once.
#pragma once

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/base/runtime/async_gate.h"
#include "engine/base/runtime/clock.h"
#include "engine/base/runtime/task_scope.h"
#include "engine/lights/kit/strand_cancel.h"
#include "engine/lights/tuya/i_tuya_session.h"
#include "engine/lights/tuya/tuya_codec.h"
#include "engine/lights/tuya/tuya_frame_buffer.h"

namespace lumora::tuya {

struct TuyaSessionOptions {
  std::uint16_t port = 6668;
  core::Duration dial_timeout = std::chrono::seconds(5);
  RandomSource random;  // none: the system's cryptographic source
};

class TuyaTcpSession final : public ITuyaSession,
                             public std::enable_shared_from_this<TuyaTcpSession> {
 public:
  static constexpr std::uint16_t kPort = 6668;
  static constexpr core::Duration kExchangeTimeout = std::chrono::seconds(5);
  static constexpr core::Duration kReplyTimeout = std::chrono::seconds(5);

  using Options = TuyaSessionOptions;

  // The points a Device22 query asks for when the light has no schema.
  static const std::vector<std::string>& DefaultDevice22Dps();

  // A ready session. The clock times the dial, the exchange and every reply. A dial that runs
  // out of time is a socket error with the timed-out code; the caller's cancellation is
  // OperationCanceled.
  static core::Task<std::shared_ptr<ITuyaSession>> ConnectAsync(
      TuyaEndpoint endpoint, std::optional<TuyaLightSchema> schema, core::IClock& clock,
      core::CancellationToken token, Options options = {});
  // The factory that every caller uses: port 6668, the default dial limit, the given clock.
  static TuyaSessionFactory Factory(core::IClock& clock);

  ~TuyaTcpSession() override;

  core::Event<TuyaDpMap>& Reported() override { return reported_; }
  bool Device22() const override { return device22_.load(); }
  core::Completion<> Closed() const override { return closed_; }
  core::CancellationToken ClosedToken() const override { return closed_source_.Token(); }
  core::Task<TuyaDpMap> QueryAsync(core::CancellationToken token) override;
  core::Task<void> SetAsync(TuyaDpMap dps, core::CancellationToken token) override;
  core::Task<void> HeartbeatAsync(core::CancellationToken token) override;
  core::Task<void> DisposeAsync() override;

  struct Reply {
    TuyaFrame frame;
    std::optional<std::string> text;
  };
  using Matcher = std::function<bool(const TuyaFrame&, const std::optional<std::string>&)>;
  static bool IsQueryAnswer(const TuyaFrame& frame, const std::optional<std::string>& text);

 private:
  struct Pending {
    Matcher matcher;
    core::Completion<Reply> reply;
    bool report_matched = false;
  };

  TuyaTcpSession(core::Executor strand, TuyaEndpoint endpoint,
                 std::optional<TuyaLightSchema> schema, core::IClock& clock, RandomSource random);

  core::Task<void> OpenAsync(boost::asio::ip::tcp::endpoint where, core::Duration dial_timeout,
                             core::CancellationToken token);
  core::Task<void> ExchangeKeysAsync(core::CancellationToken token);
  core::Task<std::optional<Bytes>> ReadFrameAsync(core::CancellationToken stop);
  core::Task<void> WriteOnStrand(Bytes frame, core::CancellationToken token);
  core::Task<void> CloseOnStrand();
  core::Task<Reply> RequestAsync(std::uint32_t command, Bytes payload, Matcher matcher,
                                 bool report_matched, core::CancellationToken token);
  core::Task<void> ReadLoop();
  lights::kit::StrandCancel CancelSocketOn(const core::CancellationToken& token);
  // The waiting request's reply, taken under the lock; `close` marks the link closed with it.
  std::optional<core::Completion<Reply>> TakePending(bool close);
  void Skip(std::exception_ptr error);
  void End(std::exception_ptr failure);
  std::int64_t UnixNow() const;

  core::Executor strand_;
  boost::asio::ip::tcp::socket socket_;
  TuyaCodec codec_;
  const std::string dev_id_;
  const std::optional<TuyaLightSchema> schema_;
  core::IClock& clock_;
  core::AsyncGate gate_;
  core::TaskScope scope_;
  core::CancellationSource life_;
  core::CancellationSource closed_source_;
  core::Completion<> closed_;
  core::Event<TuyaDpMap> reported_;
  std::atomic<bool> device22_;
  std::atomic<bool> disposed_{false};
  TuyaFrameBuffer buffer_;            // read loop (and exchange) only
  std::uint64_t skipped_frames_ = 0;  // read loop only

  std::mutex mu_;
  bool is_closed_ = false;
  std::optional<Pending> pending_;
};

}  // namespace lumora::tuya
