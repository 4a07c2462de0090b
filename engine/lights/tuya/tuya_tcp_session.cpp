/*
 * Runs one connection as coroutines: ConnectAsync dials, exchanges keys where the version needs it
 * and starts ReadLoop, which from then on is the only reader of the socket. Query, set and
 * heartbeat all go through RequestAsync, which holds a gate, parks a matcher in pending_, writes
 * its frame and waits. ReadLoop tries incoming frames against that matcher, completes the reply
 * and raises reports. mu_ guards pending_ and is_closed_, which callers and the read loop share.
 * When the loop stops, End refuses later requests and fails the waiting one.
 */
#include "engine/lights/tuya/tuya_tcp_session.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/spawn.h"
#include "engine/core/log/trace.h"
#include "engine/lights/kit/connection_open.h"
#include "engine/lights/tuya/tuya_commands.h"
#include "engine/lights/tuya/tuya_deadline.h"
#include "engine/lights/tuya/tuya_errors.h"

namespace lumora::tuya {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

// Awaits with this token return the error code in a tuple instead of throwing, so the caller can
// sort end of stream and cancellation from other errors.
constexpr auto kTuple = asio::as_tuple(asio::use_awaitable);

// Commands whose data points are raised to subscribers. kSet33 is among them, though IsQueryAnswer
// does not take it as an answer.
bool IsReportCommand(std::uint32_t command) {
  return command == TuyaCommand::kSet33 || command == TuyaCommand::kStatus ||
         command == TuyaCommand::kControlNew;
}

std::exception_ptr ClosedByLight() {
  return std::make_exception_ptr(TuyaIoException("The light closed the connection."));
}

}  // namespace

const std::vector<std::string>& TuyaTcpSession::DefaultDevice22Dps() {
  static const std::vector<std::string> ids{"1", "2", "3", "4", "5", "20", "21", "22", "23", "24"};
  return ids;
}

// device22_ starts from the endpoint, so a light already known to need the explicit query gets
// that form on its first request.
TuyaTcpSession::TuyaTcpSession(core::Executor strand, TuyaEndpoint endpoint,
                               std::optional<TuyaLightSchema> schema, core::IClock& clock,
                               RandomSource random)
    : strand_(strand),
      socket_(strand),
      codec_(endpoint.LocalKey, endpoint.Version, std::move(random)),
      dev_id_(endpoint.DevId),
      schema_(std::move(schema)),
      clock_(clock),
      scope_(strand),
      device22_(endpoint.Device22) {}

TuyaTcpSession::~TuyaTcpSession() = default;

// The clock is captured by reference and passed on to each session, so it must outlive the factory
// and the sessions made by it.
TuyaSessionFactory TuyaTcpSession::Factory(core::IClock& clock) {
  return [&clock](TuyaEndpoint endpoint, std::optional<TuyaLightSchema> schema,
                  core::CancellationToken token) {
    return ConnectAsync(std::move(endpoint), std::move(schema), clock, std::move(token));
  };
}

core::Task<std::shared_ptr<ITuyaSession>> TuyaTcpSession::ConnectAsync(
    TuyaEndpoint endpoint, std::optional<TuyaLightSchema> schema, core::IClock& clock,
    core::CancellationToken token, Options options) {
  const core::Executor ex = co_await asio::this_coro::executor;
  // Taken before the endpoint is moved into the session below.
  const tcp::endpoint where(endpoint.Address, options.port);
  // The constructor is private, which rules out make_shared. The session gets a strand of its own
  // over the caller's executor, so its socket work is serialized even on a runtime with several
  // threads.
  std::shared_ptr<TuyaTcpSession> session(new TuyaTcpSession(core::Executor(asio::make_strand(ex)),
                                                             std::move(endpoint), std::move(schema),
                                                             clock, std::move(options.random)));
  co_return co_await lights::kit::OpenOrDisposeAsync(
      session, core::Spawn(session->strand_,
                           session->OpenAsync(where, options.dial_timeout, std::move(token)),
                           asio::use_awaitable));
}

lights::kit::StrandCancel TuyaTcpSession::CancelSocketOn(const core::CancellationToken& token) {
  return lights::kit::CancelSocketOn(token, strand_, weak_from_this(), socket_);
}

core::Task<void> TuyaTcpSession::OpenAsync(tcp::endpoint where, core::Duration dial_timeout,
                                           core::CancellationToken token) {
  co_await lights::kit::DialTcpAsync(socket_, where, clock_, dial_timeout, token, strand_,
                                     weak_from_this());
  // The exchange must be over before the read loop starts, as both take frames from buffer_. Bytes
  // that came in behind the last exchange answer stay there for the loop.
  if (AtLeast34(codec_.Version())) co_await ExchangeKeysAsync(token);
  scope_.Start(strand_, ReadLoop(), "Tuya session read loop");
}

core::Task<void> TuyaTcpSession::ExchangeKeysAsync(core::CancellationToken token) {
  // One limit covers the whole exchange, repeated rounds included, rather than each frame.
  TuyaDeadline limit(clock_, kExchangeTimeout, token);
  auto cancel = CancelSocketOn(limit.Token());
  // Held back instead of thrown at once: a cancelled socket gives the same error whether the
  // caller cancelled or the time ran out, and the cause is sorted out further down.
  std::exception_ptr failure;
  try {
    co_await WriteOnStrand(codec_.BeginSession(), limit.Token());
    for (;;) {
      std::optional<Bytes> raw = co_await ReadFrameAsync(limit.Token());
      if (!raw) {
        throw TuyaProtocolException(
            "The light closed the connection during the key exchange: wrong key?");
      }
      const TuyaFrame frame = TuyaFrameCodec::Unpack(*raw, codec_.FrameKey(), true);
      // Anything but the key answer is dropped while the exchange runs.
      if (frame.Command != TuyaCommand::kSessionKeyAnswer) continue;
      co_await WriteOnStrand(codec_.CompleteSession(frame), limit.Token());
      // Still pending after the write means that another answer is due, so the loop reads on.
      if (!codec_.ExchangePending()) break;
    }
  } catch (const boost::system::system_error&) {
    failure = std::current_exception();
    if (token.IsCancellationRequested()) {
      failure = std::make_exception_ptr(core::OperationCanceled());
    }
  } catch (const core::OperationCanceled&) {
    failure = std::current_exception();
  }
  // Disarmed before returning, so that the deadline cannot cancel the socket once the read loop
  // uses it.
  cancel.Reset();
  // The caller's cancellation wins over an expired limit; only an expiry without it becomes a
  // timeout.
  if (failure && !token.IsCancellationRequested() && limit.Expired()) {
    failure =
        std::make_exception_ptr(TuyaTimeoutException("The light did not answer the key exchange."));
  }
  if (failure) std::rethrow_exception(failure);
}

// Returns the next whole frame, or nullopt when the stream ends, even if part of a frame is still
// buffered. Frames that arrived together come out one per call without another socket read.
core::Task<std::optional<Bytes>> TuyaTcpSession::ReadFrameAsync(core::CancellationToken stop) {
  for (;;) {
    if (std::optional<Bytes> frame = buffer_.TryTakeFrame()) co_return frame;
    // A cancellation that came while no read was pending cancelled nothing: look before reading.
    // On the strand this closes the gap, as the posted cancel runs only after the next read began.
    if (stop.IsCancellationRequested()) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
    const std::span<std::uint8_t> free = buffer_.Free();
    const auto result =
        co_await socket_.async_read_some(asio::buffer(free.data(), free.size()), kTuple);
    const boost::system::error_code ec = std::get<0>(result);
    if (ec == asio::error::eof) co_return std::nullopt;
    if (ec) throw boost::system::system_error(ec);
    // A read without bytes makes no progress, so it counts as the end of the stream instead of
    // looping.
    if (std::get<1>(result) == 0) co_return std::nullopt;
    buffer_.Commit(std::get<1>(result));
  }
}

// The frame is taken by value because asio::buffer does not own its bytes: the coroutine keeps
// them alive until the write completes.
core::Task<void> TuyaTcpSession::WriteOnStrand(Bytes frame, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  // A write cut short leaves half a frame on the stream: cancelling it ends the link.
  auto cancel = CancelSocketOn(token);
  const auto result = co_await asio::async_write(socket_, asio::buffer(frame), kTuple);
  // From here a cancelled request no longer touches the socket, so giving up on a reply leaves the
  // link open.
  cancel.Reset();
  if (std::get<0>(result)) {
    if (token.IsCancellationRequested()) throw core::OperationCanceled();
    throw boost::system::system_error(std::get<0>(result));
  }
}

// Errors are ignored, as the socket may never have connected or may be closed already. Closing it
// also ends a pending read.
core::Task<void> TuyaTcpSession::CloseOnStrand() {
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
  co_return;
}

std::int64_t TuyaTcpSession::UnixNow() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.WallNow().time_since_epoch())
      .count();
}

// Under a query command, any text counts, a refusal included, so that QueryAsync can inspect it. A
// status report counts only with point "1" or "20": {"22":300} leaves the query waiting,
// {"20":false,"22":300} ends it.
bool TuyaTcpSession::IsQueryAnswer(const TuyaFrame& frame, const std::optional<std::string>& text) {
  if (!text) return false;
  if (frame.Command == TuyaCommand::kQuery33 || frame.Command == TuyaCommand::kQueryNew) {
    return true;
  }
  if (frame.Command == TuyaCommand::kStatus || frame.Command == TuyaCommand::kControlNew) {
    const std::optional<TuyaDpMap> dps = TuyaCommands::ParseDps(*text);
    return dps && (dps->Contains("1") || dps->Contains("20"));
  }
  return false;
}

core::Task<TuyaTcpSession::Reply> TuyaTcpSession::RequestAsync(std::uint32_t command, Bytes payload,
                                                               Matcher matcher, bool report_matched,
                                                               core::CancellationToken token) {
  // Held until this coroutine ends, so pending_ never has to hold two requests. Time spent
  // queueing here does not count against the reply limit.
  core::AsyncGate::Lease lease = co_await gate_.AcquireAsync(token);
  core::Completion<Reply> reply;
  Bytes frame;
  {
    std::lock_guard lock(mu_);
    // Checked and registered under one lock, the one End takes to mark the link closed. A request
    // is therefore either refused here or found and failed by End, never left waiting on a dead
    // link.
    if (is_closed_) throw TuyaIoException("The connection to the light has closed.");
    // Registered before the write, so even an immediate answer finds its matcher.
    pending_ = Pending{std::move(matcher), reply, report_matched};
    frame = codec_.Encode(command, payload);
  }
  // Clears the slot on every way out, such as a timeout, a cancellation or a failed write. It is
  // destroyed before the lease, so the next request finds the slot empty.
  struct ClearPending {
    TuyaTcpSession* self;
    core::Completion<Reply> reply;
    ~ClearPending() {
      std::lock_guard lock(self->mu_);
      if (self->pending_ && self->pending_->reply.SameAs(reply)) self->pending_.reset();
    }
  } clear{this, reply};

  co_await core::Spawn(strand_, WriteOnStrand(std::move(frame), token), asio::use_awaitable);
  // Started after the write, so the five seconds measure the light's answer and not the sending.
  TuyaDeadline limit(clock_, kReplyTimeout, token);
  std::optional<Reply> answer = co_await core::WithinLimit(reply.Wait(limit.Token()), token);
  if (answer) co_return std::move(*answer);
  throw TuyaIoException("The light did not answer command " + std::to_string(command) + ".");
}

// Makes at most two rounds: a refusal of the plain query switches device22_ on, and with it on a
// second refusal ends in the exception. The flag stays set, so later queries begin with the
// explicit form.
core::Task<TuyaDpMap> TuyaTcpSession::QueryAsync(core::CancellationToken token) {
  for (;;) {
    const bool device22 = device22_.load();
    const std::vector<std::string> ids = schema_ ? schema_->Dps() : DefaultDevice22Dps();
    const TuyaRequest request =
        TuyaCommands::Query(codec_.Version(), dev_id_, UnixNow(), device22 ? &ids : nullptr);
    const Reply reply =
        co_await RequestAsync(request.Command, request.Body, &IsQueryAnswer, false, token);
    if (std::optional<TuyaDpMap> dps = TuyaCommands::ParseDps(reply.text)) co_return *dps;
    if (!device22 && codec_.Version() != TuyaVersion::V35 &&
        TuyaCommands::IsDevice22Refusal(reply.text)) {
      device22_.store(true);
      continue;
    }
    throw TuyaProtocolException("The light answered the query without data points: " +
                                reply.text.value_or("(nothing)"));
  }
}

core::Task<void> TuyaTcpSession::SetAsync(TuyaDpMap dps, core::CancellationToken token) {
  const TuyaRequest request = TuyaCommands::Set(codec_.Version(), dev_id_, UnixNow(), dps);
  std::vector<std::string> ids;
  for (const auto& entry : dps) ids.push_back(entry.first);
  const std::uint32_t sent = request.Command;
  // Confirms a write by an echo under the sent command, or by a report naming every id written.
  // After a write of "20" and "22", a report of "22" alone is not enough. Values are not compared.
  Matcher matcher = [sent, ids](const TuyaFrame& frame, const std::optional<std::string>& text) {
    if (frame.Command == sent) return true;
    if (!IsReportCommand(frame.Command)) return false;
    const std::optional<TuyaDpMap> reported = TuyaCommands::ParseDps(text);
    if (!reported) return false;
    for (const std::string& id : ids) {
      if (!reported->Contains(id)) return false;
    }
    return true;
  };
  const Reply reply =
      co_await RequestAsync(request.Command, request.Body, std::move(matcher), true, token);
  // A write confirmed by a report under another command has no code to judge and counts as
  // accepted.
  if (reply.frame.Command == sent && reply.frame.ReturnCode && *reply.frame.ReturnCode != 0) {
    throw TuyaWriteRejectedException(static_cast<std::int32_t>(*reply.frame.ReturnCode));
  }
}

core::Task<void> TuyaTcpSession::HeartbeatAsync(core::CancellationToken token) {
  const TuyaRequest request = TuyaCommands::Heartbeat(dev_id_);
  co_await RequestAsync(
      request.Command, request.Body,
      [](const TuyaFrame& frame, const std::optional<std::string>&) {
        return frame.Command == TuyaCommand::kHeartbeat;
      },
      false, token);
}

// Lives as long as the link. A protocol error costs one frame and the loop goes on; any other
// failure, or the end of the stream, leaves the loop and reaches End.
core::Task<void> TuyaTcpSession::ReadLoop() {
  std::exception_ptr failure;
  for (;;) {
    std::optional<TuyaFrame> frame;
    std::optional<std::string> text;
    std::exception_ptr skipped;
    std::optional<Bytes> raw;
    try {
      raw = co_await ReadFrameAsync(life_.Token());
    } catch (const TuyaProtocolException&) {
      skipped = std::current_exception();
    } catch (...) {
      failure = std::current_exception();
      break;
    }
    if (!skipped && !raw) break;
    if (!skipped) {
      // Whatever one frame does wrong (a 6699 frame on a 3.3 link has no key to open it) costs
      // that frame only: the stream is still in step.
      try {
        frame = TuyaFrameCodec::Unpack(*raw, codec_.FrameKey(), true);
        text = codec_.DecodeJson(*frame);
      } catch (const TuyaProtocolException&) {
        skipped = std::current_exception();
      } catch (const std::exception& e) {
        // Wrapped so that a waiting request sees a protocol error whatever the decoder threw.
        skipped = std::make_exception_ptr(
            TuyaProtocolException(std::string("Undecodable frame: ") + e.what()));
      }
    }
    if (skipped) {
      Skip(skipped);
      continue;
    }
    try {
      bool report = text && IsReportCommand(frame->Command);
      std::optional<core::Completion<Reply>> taken;
      {
        std::lock_guard lock(mu_);
        if (pending_ && pending_->matcher(*frame, text)) {
          // Only taken under the lock and completed after it, because the woken request locks mu_
          // again in ClearPending.
          taken = pending_->reply;
          // A report that answered a query is not raised too, since the caller receives its
          // values. One that confirmed a write is, because SetAsync returns nothing.
          report = report && pending_->report_matched;
          pending_.reset();
        }
      }
      if (taken) taken->TrySetResult(Reply{*frame, text});
      if (report) {
        if (std::optional<TuyaDpMap> dps = TuyaCommands::ParseDps(text); dps && !dps->empty()) {
          reported_.Raise(*dps);
        }
      }
    } catch (...) {
      // A throwing matcher or subscriber also lands here and ends the session with its own error.
      failure = std::current_exception();
      break;
    }
  }
  // An orderly close brings no exception, and disposal would bring only an aborted read; both are
  // reported as a closed connection.
  if (!failure || life_.IsCancellationRequested()) failure = ClosedByLight();
  End(failure);
}

std::optional<core::Completion<TuyaTcpSession::Reply>> TuyaTcpSession::TakePending(bool close) {
  std::lock_guard lock(mu_);
  is_closed_ = is_closed_ || close;
  if (!pending_) return std::nullopt;
  core::Completion<Reply> reply = pending_->reply;
  pending_.reset();
  return reply;
}

// With a request waiting, the bad frame is taken for its answer, and failing it now spares it the
// full reply limit. Otherwise the loss is only traced. Both cases are counted.
void TuyaTcpSession::Skip(std::exception_ptr error) {
  const std::optional<core::Completion<Reply>> taken = TakePending(false);
  ++skipped_frames_;
  if (taken) {
    taken->TrySetException(error);
  } else {
    core::Trace::WriteLine("[Tuya] " + dev_id_ + ": skipped a frame (" +
                           std::to_string(skipped_frames_) + " this session): " + MessageOf(error));
  }
}

// The link is marked closed before closed_ completes, so whoever wakes on Closed and sends again
// is refused at once.
void TuyaTcpSession::End(std::exception_ptr failure) {
  const std::optional<core::Completion<Reply>> taken = TakePending(true);
  closed_.TrySetException(failure);
  closed_source_.Cancel();
  if (taken) taken->TrySetException(failure);
}

// Only the first call cancels and closes, but each call waits for the scope. life_ is cancelled
// first so that ReadLoop recognizes the aborted read as a disposal.
core::Task<void> TuyaTcpSession::DisposeAsync() {
  if (!disposed_.exchange(true)) {
    life_.Cancel();
    co_await core::Spawn(strand_, CloseOnStrand(), asio::use_awaitable);
  }
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::tuya
