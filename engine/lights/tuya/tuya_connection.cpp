/*
 * Keeps one light linked and its queued data-point writes flowing. Callers put writes into queue_
 * and release wake_; a single coroutine, RunAsync, connects, reads the state and then lets
 * ServiceAsync send batches, re-read and send heartbeats until the link fails, is rebound or is
 * released as idle. A batch moves from queue_ to outstanding_ while it is being sent, and goes
 * back through Requeue if the link breaks. The queue and link fields are guarded by mu_, which is
 * let go before listeners are called or completions are set. idle_ completes when nothing is left
 * to send.
 */
#include "engine/lights/tuya/tuya_connection.h"

#include <algorithm>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/links/failed_write.h"
#include "engine/core/log/exception_text.h"
#include "engine/core/log/trace.h"
#include "engine/core/model/argument_error.h"
#include "engine/lights/tuya/tuya_errors.h"
#include "engine/lights/tuya/tuya_tcp_session.h"

namespace lumora::tuya {

namespace {

using core::LightAvailability;
using core::LightStateField;

void AddFields(std::vector<LightStateField>& into, const std::vector<LightStateField>& more) {
  for (LightStateField f : more) {
    if (std::find(into.begin(), into.end(), f) == into.end()) into.push_back(f);
  }
}

// "TuyaIoException: The light closed the connection." for the log.
std::string Describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const TuyaError&) {
    return core::ExceptionText(error, {.ShortTypeName = true});
  } catch (const boost::system::system_error& e) {
    return std::string("SocketException: ") + e.code().message();
  } catch (const std::exception& e) {
    return std::string("Exception: ") + e.what();
  } catch (...) {
    return "Exception: unknown failure";
  }
}

bool IsSwitchOff(const TuyaLightSchema& schema, const std::string& dp, const TuyaDpValue& v) {
  // Flag() is optional, and an absent flag does not equal false, so a switch write without a flag
  // is not taken for off.
  return dp == schema.SwitchDp() && v.Flag() == false;
}

}  // namespace

TuyaConnection::TuyaConnection(TuyaEndpoint endpoint, TuyaLightSchema schema, std::string light_id,
                               std::shared_ptr<ITuyaLightState> state, core::Executor executor,
                               core::IClock& clock, Options options)
    : schema_(schema),
      light_id_(std::move(light_id)),
      state_(std::move(state)),
      clock_(clock),
      session_factory_(options.session_factory ? std::move(options.session_factory)
                                               : TuyaTcpSession::Factory(clock)),
      activity_(core::LightLinkActivity::SharedOrPrivate(std::move(options.activity), clock)),
      service_wait_(options.service_wait),
      retry_delay_(options.retry_delay),
      reread_delay_(options.reread_delay),
      sightings_(std::move(options.sightings)),
      idle_gate_(
          activity_, options.idle_policy.value_or(kDefaultIdlePolicy),
          [id = light_id_] { return std::vector<std::string>{id}; },
          [s = state_] { return s->IsOn(); }, [this] { return HasUnflushedIntent(); }),
      scope_(std::move(executor)),
      endpoint_(std::move(endpoint)) {
  if (!state_) throw core::ArgumentNullError("state");
  // Nothing is queued yet, so waiters on Idle must not block; Enqueue replaces the completion with
  // a fresh one.
  idle_.TrySetResult();
  woken_ = activity_->Woken().Subscribe([this](const std::optional<std::string>&) {
    // In the background the idle release comes sooner: let the service loop look again.
    if (activity_->Backgrounded()) wake_.Release();
  });
}

// The subscription captures this and must end before the members its callback uses, wake_ among
// them, are destroyed.
TuyaConnection::~TuyaConnection() { woken_.Reset(); }

void TuyaConnection::Start() {
  {
    std::lock_guard lock(mu_);
    // A second service loop would compete for the same queue and link, so later calls do nothing.
    if (started_) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "Tuya connection " + light_id_);
}

TuyaEndpoint TuyaConnection::Endpoint() const {
  std::lock_guard lock(mu_);
  return endpoint_;
}

void TuyaConnection::Request(const std::vector<TuyaWrite>& writes, bool transient) {
  if (writes.empty()) return;
  Enqueue(writes, transient);
  NoteRequested();
}

// Merges writes into the queue without waking the service loop; a caller that uses this instead of
// Request has to follow it with NoteRequested. Obsolete entries are dropped before the new ones go
// in, so values in the same call as a switch-off or mode change survive.
void TuyaConnection::Enqueue(const std::vector<TuyaWrite>& writes, bool transient) {
  if (writes.empty()) return;
  std::lock_guard lock(mu_);
  // A completed completion cannot be reset, so new work gets a new one. Earlier waiters keep
  // theirs, already done.
  if (idle_.IsCompleted()) idle_ = core::Completion<>();
  // Switching off makes waiting values pointless: with brightness and colour queued, an off write
  // leaves just itself. A transient off does not clear them.
  if (!transient && std::any_of(writes.begin(), writes.end(), [&](const TuyaWrite& w) {
        return IsSwitchOff(schema_, w.Dp, w.Value);
      })) {
    DropValuesLocked();
  }
  if (schema_.HasMode()) {
    const auto mode = std::find_if(writes.begin(), writes.end(),
                                   [&](const TuyaWrite& w) { return w.Dp == schema_.ModeDp(); });
    // Values queued for the mode being left are removed, as sending them after the change could
    // pull the light back.
    if (mode != writes.end() && mode->Value.Text() == "colour") {
      DropLocked({schema_.BrightnessDp(), schema_.TemperatureDp()});
    } else if (mode != writes.end() && mode->Value.Text() == "white") {
      DropLocked({schema_.ColourDp()});
    }
  }
  for (const TuyaWrite& w : writes) {
    if (Entry* queued = FindLocked(w.Dp)) {
      // The newest value wins but keeps the older entry's place in the queue. Intents are united,
      // and the entry stays transient only if both writes were.
      queued->Value = w.Value;
      AddFields(queued->Intent, w.Intent);
      queued->Transient = queued->Transient && transient;
    } else {
      Entry e{transient, w.Dp, {}, w.Value};
      AddFields(e.Intent, w.Intent);
      queue_.push_back(std::move(e));
    }
  }
}

void TuyaConnection::NoteRequested() {
  activity_->RecordCommand(light_id_);
  wake_.Release();
}

// Asks for a link that has been read at least once. The mark counts as unflushed intent until the
// first read is applied; once that has happened there is nothing to wait for, and the result is
// false.
bool TuyaConnection::Touch() {
  std::lock_guard lock(mu_);
  if (read_done_) return false;
  touched_ = true;
  return true;
}

void TuyaConnection::NoteUse() { activity_->RecordCommand(light_id_); }

void TuyaConnection::RequestRead() {
  bool wake = false;
  {
    std::lock_guard lock(mu_);
    // Repeated requests before the re-read collapse into one, so only the first releases wake_.
    wake = !reread_requested_;
    reread_requested_ = true;
  }
  if (wake) wake_.Release();
}

core::Completion<> TuyaConnection::Idle() const {
  std::lock_guard lock(mu_);
  return idle_;
}

core::Task<void> TuyaConnection::WaitForIdleAsync(core::CancellationToken token) {
  co_await Idle().Wait(std::move(token));
}

void TuyaConnection::Rebind(const boost::asio::ip::address& address, TuyaVersion version) {
  std::optional<core::CancellationSource> cancel;
  {
    std::lock_guard lock(mu_);
    TuyaEndpoint next = endpoint_;
    next.Address = address;
    next.Version = version;
    // The Device22 finding belongs to a protocol version, so it is dropped when the version
    // changes. If nothing differs in the end, the running link is left alone.
    next.Device22 = endpoint_.Device22 && version == endpoint_.Version;
    if (next == endpoint_) return;
    endpoint_ = std::move(next);
    cancel = link_source_;
  }
  // Cancelling the link without stopping the scope makes RunAsync reconnect to the new endpoint
  // with no retry delay. It happens outside the lock because cancellation may run callbacks.
  cancel->Cancel();
}

// Looks at both the batch being sent and the queue, so a field counts as outstanding from Enqueue
// until its write is settled.
bool TuyaConnection::HasOutstanding(LightStateField field) const {
  std::lock_guard lock(mu_);
  if (outstanding_.contains(field)) return true;
  for (const Entry& e : queue_) {
    if (std::find(e.Intent.begin(), e.Intent.end(), field) != e.Intent.end()) return true;
  }
  return false;
}

bool TuyaConnection::HasUnflushedIntent() const {
  // A batch being sent has already left queue_, so the in-flight mark has to be asked as well.
  if (in_flight_.Active()) return true;
  std::lock_guard lock(mu_);
  if (touched_) return true;
  return std::any_of(queue_.begin(), queue_.end(), [](const Entry& e) { return !e.Transient; });
}

bool TuyaConnection::AnyQueued() const {
  std::lock_guard lock(mu_);
  return !queue_.empty();
}

TuyaConnection::Entry* TuyaConnection::FindLocked(const std::string& dp) {
  const auto it =
      std::find_if(queue_.begin(), queue_.end(), [&](const Entry& e) { return e.Dp == dp; });
  return it != queue_.end() ? &*it : nullptr;
}

void TuyaConnection::DropLocked(const std::vector<std::string>& ids) {
  std::erase_if(
      queue_, [&](const Entry& e) { return std::find(ids.begin(), ids.end(), e.Dp) != ids.end(); });
}

void TuyaConnection::DropValuesLocked() {
  std::erase_if(queue_, [&](const Entry& e) { return e.Dp != schema_.SwitchDp(); });
}

// Needs mu_ held. The completion is handed out rather than set here, so that no waiter can resume
// while the lock is held.
std::optional<core::Completion<>> TuyaConnection::IdleIfFlushedLocked() {
  if (queue_.empty() && outstanding_.empty()) return idle_;
  return std::nullopt;
}

void TuyaConnection::DropValues() {
  std::optional<core::Completion<>> idle;
  {
    std::lock_guard lock(mu_);
    DropValuesLocked();
    idle = IdleIfFlushedLocked();
  }
  if (idle) idle->TrySetResult();
}

// Removes the lasting values that have not been sent and returns the fields they were meant to
// change. Switch writes and transient entries stay queued.
std::set<LightStateField> TuyaConnection::ForgetValues() {
  std::lock_guard lock(mu_);
  std::set<LightStateField> fields;
  std::erase_if(queue_, [&](const Entry& e) {
    if (e.Dp == schema_.SwitchDp() || e.Transient) return false;
    fields.insert(e.Intent.begin(), e.Intent.end());
    return true;
  });
  return fields;
}

void TuyaConnection::DropTransient() {
  std::optional<core::Completion<>> idle;
  {
    std::lock_guard lock(mu_);
    std::erase_if(queue_, [](const Entry& e) { return e.Transient; });
    idle = IdleIfFlushedLocked();
  }
  if (idle) idle->TrySetResult();
}

// Puts the unsent part of a failed batch back without overriding anything queued since. If 22=500
// failed while 22=300 was waiting, 300 stays and takes over the intent of both. Transient entries
// are not worth repeating and are dropped.
void TuyaConnection::Requeue(const std::vector<Entry>& entries) {
  {
    std::lock_guard lock(mu_);
    outstanding_.clear();
    const Entry* sw = FindLocked(schema_.SwitchDp());
    // Worked out before the loop, because push_back may move the entry that sw points to.
    const bool off_queued = sw != nullptr && IsSwitchOff(schema_, sw->Dp, sw->Value);
    for (const Entry& e : entries) {
      if (e.Transient) continue;
      // An off that arrived during the failed write also cancels that batch's values, just as it
      // does in Enqueue.
      if (off_queued && e.Dp != schema_.SwitchDp()) continue;
      if (Entry* queued = FindLocked(e.Dp)) {
        std::vector<LightStateField> merged = e.Intent;
        AddFields(merged, queued->Intent);
        queued->Intent = std::move(merged);
      } else {
        queue_.push_back(e);
        queue_.back().Transient = false;
      }
    }
  }
  wake_.Release();
}

std::optional<core::Duration> TuyaConnection::UntilReread() const {
  std::lock_guard lock(mu_);
  // A read while writes are queued or being sent could return values about to change, so there is
  // no due time until both are gone.
  if (!reread_requested_ || !queue_.empty() || !outstanding_.empty()) return std::nullopt;
  // Counts from the last write to give the light time to settle: with a delay of 5 s and a write 2
  // s ago, 3 s remain. Zero or less means due now.
  return reread_delay_ - (clock_.Now() - last_write_);
}

void TuyaConnection::SetState(LightAvailability value) {
  {
    std::lock_guard lock(mu_);
    // Repeated values stop here, so the state object hears of changes only.
    if (link_state_ == value) return;
    link_state_ = value;
  }
  state_->SetAvailability(value);
}

void TuyaConnection::Report(core::SightingStage stage, const TuyaDpMap* dps,
                            std::exception_ptr error) const {
  if (!sightings_) return;
  const std::string version = TuyaVersions::Text(Endpoint().Version);
  sightings_->Report(core::LightBrand::Tuya, core::SightingKind::Failed, std::nullopt, stage,
                     TuyaSightings::Payload(version, dps), std::move(error));
}

core::Task<void> TuyaConnection::ApplyAsync(core::ReadbackToken token, TuyaDpMap report,
                                            core::CancellationToken cancel) {
  core::Completion<> done;
  try {
    state_->ApplyReport(token, report);
  } catch (...) {
    done.TrySetException(std::current_exception());
  }
  // Has no effect if the exception was set just before; in that case the Wait below rethrows it.
  done.TrySetResult();
  co_await done.Wait(std::move(cancel));
}

// Each pass of the loop is one link, from waiting for demand to disposing the session. A failure
// is followed by the retry delay, while an idle release or a rebind goes straight to the next
// pass.
core::Task<void> TuyaConnection::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  bool connected_once = false;
  bool failed = false;
  while (!stop.IsCancellationRequested()) {
    // After an idle release or rebind the light counts as Ready although no link is open. After a
    // failure it stays Unavailable until the next attempt begins.
    if (connected_once && !failed) SetState(LightAvailability::Ready);
    if (!co_await core::EndedUnlessCancelled(idle_gate_.WaitForDemandAsync(stop))) break;
    core::CancellationToken link;
    TuyaEndpoint endpoint;
    {
      std::lock_guard lock(mu_);
      // The link source and the endpoint copy are taken under one lock, so a Rebind either shows
      // up in this copy or cancels this link.
      link_source_ = core::CancellationSource::Linked({stop});
      link = link_source_.Token();
      endpoint = endpoint_;
      // The first query of the new link answers any earlier request.
      reread_requested_ = false;
    }
    std::shared_ptr<ITuyaSession> session;
    core::Subscription reports;
    bool released = false;
    bool rebound = false;
    std::exception_ptr failure;
    try {
      stage_ = core::SightingStage::Connect;
      SetState(LightAvailability::Connecting);
      session = co_await session_factory_(endpoint, schema_, link);
      // This token is taken before the query is sent and goes with its answer; reports that the
      // light pushes capture their own on arrival.
      const core::ReadbackToken first = state_->BeginRead();
      reports = session->Reported().Subscribe(
          [state = state_](const TuyaDpMap& dps) { state->ApplyReport(state->Capture(), dps); });
      TuyaDpMap answer = co_await session->QueryAsync(link);
      co_await ApplyAsync(first, std::move(answer), link);
      {
        std::lock_guard lock(mu_);
        read_done_ = true;
        touched_ = false;
      }
      state_->AfterRead();
      if (session->Device22() && !endpoint.Device22) {
        std::lock_guard lock(mu_);
        // Remembered for later links, unless a Rebind changed the version while this session was
        // connecting.
        if (endpoint_.Version == endpoint.Version) endpoint_.Device22 = true;
      }
      connected_once = true;
      failed = false;
      link_failed_ = false;
      SetState(LightAvailability::Ready);
      stage_ = core::SightingStage::Refresh;
      released = co_await ServiceAsync(*session, link, stop);
    } catch (const core::OperationCanceled&) {
      // With the scope still running, cancellation means the link was cancelled by Rebind, so it
      // is not reported as a failure.
      if (!stop.IsCancellationRequested()) rebound = true;
    } catch (...) {
      // The exception is kept for after the handler, since co_await is not allowed inside one and
      // the session still has to be disposed.
      failure = std::current_exception();
    }
    if (failure) {
      core::Trace::WriteLine("[Tuya] " + endpoint.DevId + " at " + endpoint.Address.to_string() +
                             ": " + Describe(failure));
      Report(stage_.load(), nullptr, failure);
      failed = true;
      link_failed_ = true;
      SetState(LightAvailability::Unavailable);
      DropTransient();
    }
    {
      std::lock_guard lock(mu_);
      // The next link has to read again, so Touch counts as demand once more.
      read_done_ = false;
    }
    // Unsubscribed before the disposal, so that a closing session can no longer change the state.
    reports.Reset();
    if (session) co_await session->DisposeAsync();
    if (stop.IsCancellationRequested()) break;
    if (released || rebound) continue;
    if (!co_await core::TryDelay(clock_, retry_delay_, stop)) break;
  }
  SetState(LightAvailability::Unavailable);
}

// Returns true when the idle gate lets the link go; a broken or cancelled link leaves through an
// exception.
core::Task<bool> TuyaConnection::ServiceAsync(ITuyaSession& session, core::CancellationToken link,
                                              core::CancellationToken stop) {
  for (;;) {
    // The wait is the shortest of the service interval, the time to idle release and the time to a
    // due re-read, with overdue times raised to zero. Anything queued makes it zero, so writes
    // made while connecting go out at once.
    core::Duration wait = service_wait_;
    if (const auto release = idle_gate_.TimeUntilRelease()) {
      wait = std::min(wait, std::max(*release, core::Duration::zero()));
    }
    if (const auto reread = UntilReread()) {
      wait = std::min(wait, std::max(*reread, core::Duration::zero()));
    }
    if (AnyQueued()) wait = core::Duration::zero();

    std::optional<bool> woken;
    {
      // Linking the session's closed token ends the wait as soon as the light hangs up, not at the
      // next heartbeat.
      core::CancellationSource either =
          core::CancellationSource::Linked({link, session.ClosedToken()});
      woken = co_await core::WithinLimit(wake_.WaitAsync(clock_, wait, either.Token()), link);
    }
    if (!woken || session.Closed().IsCompleted()) {
      co_await session.Closed().Wait();  // rethrows the failure that ended the link
      throw TuyaIoException("The light closed the connection.");
    }

    std::vector<Entry> batch;
    core::InFlightIntent::Scope intent;
    {
      std::lock_guard lock(mu_);
      // Taking the queue and filling outstanding_ under one lock leaves no moment in which
      // HasOutstanding would miss these fields.
      batch = std::exchange(queue_, {});
      bool carries_intent = false;
      for (const Entry& e : batch) {
        outstanding_.insert(e.Intent.begin(), e.Intent.end());
        carries_intent = carries_intent || !e.Transient;
      }
      if (carries_intent) intent = in_flight_.Enter();
    }

    if (!batch.empty()) {
      // WriteAsync removes entries as the light answers them, so after a failure this holds just
      // what is still unsent. If three points go singly and the link breaks on the second, the
      // second and third are requeued. The full batch is kept to record what was sent.
      std::vector<Entry> remaining = batch;
      std::set<std::string> rejected;
      std::exception_ptr error;
      try {
        rejected = co_await WriteAsync(session, remaining, link);
      } catch (...) {
        error = std::current_exception();
      }
      if (error) {
        if (core::FailedWrite::ShouldRequeue(error) || !stop.IsCancellationRequested()) {
          Requeue(remaining);
        }
        std::rethrow_exception(error);
      }
      std::set<core::LightStateField> sent;
      for (const Entry& e : batch) {
        if (!rejected.contains(e.Dp)) sent.insert(e.Intent.begin(), e.Intent.end());
      }
      if (!sent.empty()) state_->RecordSent(sent);
      {
        std::lock_guard lock(mu_);
        outstanding_.clear();
        last_write_ = clock_.Now();
        // A refused value leaves our idea of the light in doubt, so its real state is read again.
        if (!rejected.empty()) reread_requested_ = true;
      }
      intent.Dispose();
    } else {
      const std::optional<core::Duration> reread = UntilReread();
      if (reread && *reread <= core::Duration::zero()) {
        co_await RereadAsync(session, link);
        continue;
      }
      // Woken with nothing to send, for instance when the app went to the background: go round
      // again so that the waits are worked out afresh.
      if (*woken) continue;
      if (const auto release = idle_gate_.TimeUntilRelease();
          release && *release <= core::Duration::zero()) {
        co_return true;
      }
      // Reached when the wait ran out with no write, re-read or release due, so the link has been
      // quiet.
      co_await session.HeartbeatAsync(link);
    }
    std::optional<core::Completion<>> idle;
    {
      std::lock_guard lock(mu_);
      // Writes that came in during the send keep idle_ open until a later pass has sent them too.
      if (queue_.empty()) idle = idle_;
    }
    if (idle) idle->TrySetResult();
  }
}

// Sends all points together if it can, otherwise one by one, and returns the ids the light
// refused. Any exception other than a refusal passes through, with entries holding what has not
// been answered.
core::Task<std::set<std::string>> TuyaConnection::WriteAsync(ITuyaSession& session,
                                                             std::vector<Entry>& entries,
                                                             core::CancellationToken token) {
  bool batch_rejected = false;
  if (entries.size() > 1 && !send_singly_) {
    TuyaDpMap all;
    for (const Entry& e : entries) all.Set(e.Dp, e.Value);
    // The code is carried out of the handler because the fallback below has to co_await.
    std::optional<std::int32_t> code;
    try {
      co_await session.SetAsync(all, token);
    } catch (const TuyaWriteRejectedException& e) {
      code = e.ReturnCode();
    }
    if (!code) {
      entries.clear();
      co_return std::set<std::string>{};
    }
    batch_rejected = true;
    core::Trace::WriteLine("[Tuya] " + light_id_ + " rejected " + std::to_string(entries.size()) +
                           " points together (" + std::to_string(*code) + "): sending each alone");
  }
  std::set<std::string> rejected;
  while (!entries.empty()) {
    // A copy, as the entry itself stays in the list until the light has answered and is erased at
    // the end of the pass.
    const Entry e = entries.front();
    std::exception_ptr refusal;
    std::optional<std::int32_t> code;
    try {
      co_await session.SetAsync(TuyaDpMap{{e.Dp, e.Value}}, token);
    } catch (const TuyaWriteRejectedException& ex) {
      refusal = std::current_exception();
      code = ex.ReturnCode();
    }
    if (refusal) {
      core::Trace::WriteLine("[Tuya] " + light_id_ + " rejected " + e.Dp + "=" +
                             e.Value.ToString() + " (" + std::to_string(*code) + "): dropped");
      rejected.insert(e.Dp);
      const TuyaDpMap point{{e.Dp, e.Value}};
      Report(core::SightingStage::Write, &point, refusal);
    }
    entries.erase(entries.begin());
  }
  // When the batch was refused but every point was accepted alone, the light objects to combined
  // writes, so later batches skip that attempt. If a point was refused on its own, that point
  // explains the refusal and batching goes on.
  if (batch_rejected && rejected.empty()) send_singly_ = true;
  co_return rejected;
}

core::Task<void> TuyaConnection::RereadAsync(ITuyaSession& session, core::CancellationToken token) {
  {
    std::lock_guard lock(mu_);
    // Cleared before the query, so a request made while it runs leads to another read.
    reread_requested_ = false;
  }
  const core::ReadbackToken read = state_->Capture();
  TuyaDpMap answer = co_await session.QueryAsync(token);
  co_await ApplyAsync(read, std::move(answer), token);
}

// Ends the wake subscription, then the service loop, and completes idle_ last, so that waiters are
// released even if writes were left unsent.
core::Task<void> TuyaConnection::DisposeAsync() {
  woken_.Reset();
  co_await scope_.DisposeAsync();
  Idle().TrySetResult();
}

}  // namespace lumora::tuya
