/*
 * Answers connects, queries, sets and heartbeats from one device state in memory. Tests arm
 * behaviour on the light, and the sessions it hands out read that state and write to it under the
 * light's mutex. A session owns its light while the light holds only a weak reference to its
 * latest session, so the two form no cycle. Errors, completions and reports are picked under the
 * mutex but delivered after it is released, so code that they wake can call the light again.
 */
#include "testing/tuya/scripted_tuya_session.h"

#include "engine/lights/tuya/tuya_errors.h"

namespace lumora::testing {

using tuya::TuyaDpMap;

tuya::TuyaSessionFactory ScriptedTuyaLight::Factory() {
  // The factory does not keep the light alive. The light itself must be owned by a shared_ptr, or
  // this reference is empty and connecting throws.
  std::weak_ptr<ScriptedTuyaLight> weak = weak_from_this();
  return [weak](tuya::TuyaEndpoint endpoint, std::optional<tuya::TuyaLightSchema>,
                core::CancellationToken token) -> core::Task<std::shared_ptr<tuya::ITuyaSession>> {
    auto self = weak.lock();
    if (!self) throw tuya::TuyaIoException("The scripted light is gone.");
    co_return co_await self->Connect(std::move(endpoint), std::move(token));
  };
}

// A refused attempt is counted and its endpoint recorded too. After FailConnects(2, e) the first
// two calls throw e and the third opens a session. A new session takes over as the target of
// Report and DropLink without ending the one before it.
core::Task<std::shared_ptr<tuya::ITuyaSession>> ScriptedTuyaLight::Connect(
    tuya::TuyaEndpoint endpoint, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  std::exception_ptr error;
  std::shared_ptr<ScriptedTuyaSession> session;
  {
    std::lock_guard lock(mu_);
    ++connects_;
    endpoints_.push_back(endpoint);
    if (failing_connects_ > 0) {
      --failing_connects_;
      error = connect_error_;
    } else {
      session = std::make_shared<ScriptedTuyaSession>(shared_from_this(), endpoint.Device22);
      current_ = session;
    }
  }
  if (error) std::rethrow_exception(error);
  co_return session;
}

void ScriptedTuyaLight::SetDps(TuyaDpMap dps) {
  std::lock_guard lock(mu_);
  dps_ = std::move(dps);
}

void ScriptedTuyaLight::FailConnects(int count, std::exception_ptr error) {
  std::lock_guard lock(mu_);
  failing_connects_ = count;
  connect_error_ = std::move(error);
}

// Turning this off affects later sets only; those already held wait on for ReleaseSets or
// FailHeldSet.
void ScriptedTuyaLight::HoldSets(bool hold) {
  std::lock_guard lock(mu_);
  hold_ = hold;
}

void ScriptedTuyaLight::ReleaseSets() {
  std::deque<Held> held;
  {
    std::lock_guard lock(mu_);
    // Values are applied oldest first, so the latest set of a point wins, and all are in place
    // before the first waiter is completed. A set whose caller cancelled is still in this queue,
    // so its values land as well.
    held.swap(held_);
    for (const Held& h : held) {
      for (const auto& [id, value] : h.dps) dps_.Set(id, value);
    }
  }
  for (Held& h : held) h.done.TrySetResult();
}

// The failed set's values never reach the device state. With nothing held the call does nothing.
void ScriptedTuyaLight::FailHeldSet(std::exception_ptr error) {
  std::optional<Held> first;
  {
    std::lock_guard lock(mu_);
    if (held_.empty()) return;
    first = std::move(held_.front());
    held_.pop_front();
  }
  first->done.TrySetException(std::move(error));
}

void ScriptedTuyaLight::RejectBatches(bool reject) {
  std::lock_guard lock(mu_);
  reject_batches_ = reject;
}

void ScriptedTuyaLight::RejectPoint(std::string id) {
  std::lock_guard lock(mu_);
  rejected_.insert(std::move(id));
}

void ScriptedTuyaLight::FailNextQuery(std::exception_ptr error) {
  std::lock_guard lock(mu_);
  next_query_error_ = std::move(error);
}

void ScriptedTuyaLight::BecomeDevice22() {
  std::lock_guard lock(mu_);
  become_device22_ = true;
}

// The state changes even with no session to tell, and it does so before the event is raised, so a
// listener that reads Dps sees the new values.
void ScriptedTuyaLight::Report(const TuyaDpMap& dps) {
  std::shared_ptr<ScriptedTuyaSession> session;
  {
    std::lock_guard lock(mu_);
    for (const auto& [id, value] : dps) dps_.Set(id, value);
    session = current_.lock();
  }
  if (session) session->Reported().Raise(dps);
}

void ScriptedTuyaLight::DropLink(std::exception_ptr error) {
  std::shared_ptr<ScriptedTuyaSession> session;
  {
    std::lock_guard lock(mu_);
    session = current_.lock();
  }
  if (session) session->End(std::move(error));
}

TuyaDpMap ScriptedTuyaLight::Dps() const {
  std::lock_guard lock(mu_);
  return dps_;
}

std::vector<TuyaDpMap> ScriptedTuyaLight::Sets() const {
  std::lock_guard lock(mu_);
  return sets_;
}

std::size_t ScriptedTuyaLight::HeldSets() const {
  std::lock_guard lock(mu_);
  return held_.size();
}

int ScriptedTuyaLight::Queries() const {
  std::lock_guard lock(mu_);
  return queries_;
}

int ScriptedTuyaLight::Heartbeats() const {
  std::lock_guard lock(mu_);
  return heartbeats_;
}

int ScriptedTuyaLight::Connects() const {
  std::lock_guard lock(mu_);
  return connects_;
}

std::vector<tuya::TuyaEndpoint> ScriptedTuyaLight::Endpoints() const {
  std::lock_guard lock(mu_);
  return endpoints_;
}

// An ended session may still be alive in its owner's hands, so a live reference alone does not
// count as connected.
bool ScriptedTuyaLight::Connected() const {
  std::lock_guard lock(mu_);
  auto s = current_.lock();
  return s && !s->Closed().IsCompleted();
}

bool ScriptedTuyaSession::Device22() const {
  std::lock_guard lock(mu_);
  return device22_;
}

core::Task<TuyaDpMap> ScriptedTuyaSession::QueryAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  if (closed_.IsCompleted()) throw tuya::TuyaIoException("The connection to the light has closed.");
  std::exception_ptr error;
  TuyaDpMap dps;
  bool device22 = false;
  {
    std::lock_guard lock(light_->mu_);
    ++light_->queries_;
    // Both switches are taken and cleared in one step, so they act on a single query. If both are
    // armed, the same query changes the form and then throws.
    error = std::exchange(light_->next_query_error_, nullptr);
    dps = light_->dps_;
    device22 = std::exchange(light_->become_device22_, false);
  }
  // The session's own mutex is taken after the light's is released; the two are not nested here.
  if (device22) {
    std::lock_guard lock(mu_);
    device22_ = true;
  }
  if (error) std::rethrow_exception(error);
  co_return dps;
}

core::Task<void> ScriptedTuyaSession::SetAsync(TuyaDpMap dps, core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  if (closed_.IsCompleted()) throw tuya::TuyaIoException("The connection to the light has closed.");
  std::optional<core::Completion<>> wait;
  bool rejected = false;
  {
    std::lock_guard lock(light_->mu_);
    // Recorded before the verdict, so Sets also lists refused and held sets.
    light_->sets_.push_back(dps);
    // With batches refused, a set of points 1 and 20 is rejected whatever they are.
    // RejectPoint("20") refuses only a set of 20 alone; a batch that contains it still passes.
    rejected = (light_->reject_batches_ && dps.size() > 1) ||
               (dps.size() == 1 && light_->rejected_.contains(dps.begin()->first));
    if (!rejected) {
      if (light_->hold_) {
        wait.emplace();
        // The queue keeps a copy of the completion this call waits on, which is how ReleaseSets
        // and FailHeldSet reach it.
        light_->held_.push_back({dps, *wait});
      } else {
        for (const auto& [id, value] : dps) light_->dps_.Set(id, value);
      }
    }
  }
  if (rejected) throw tuya::TuyaWriteRejectedException(1);
  if (!wait) co_return;
  // A dropped link fails a held set just as a real one fails the waiting request.
  core::CancellationSource either = core::CancellationSource::Linked({token, ClosedToken()});
  try {
    co_await wait->Wait(either.Token());
  } catch (const core::OperationCanceled&) {
    // The caller's own cancellation goes out as it is. A closed link falls through instead,
    // because a coroutine cannot await inside a catch handler.
    if (token.IsCancellationRequested()) throw;
  }
  // Still undecided means that the link closed, and waiting on the closed completion throws the
  // error it ended with. A set already decided reports its own result below, even if the link
  // closed too.
  if (!wait->IsCompleted()) co_await closed_.Wait();
  co_await wait->Wait();
}

core::Task<void> ScriptedTuyaSession::HeartbeatAsync(core::CancellationToken token) {
  token.ThrowIfCancellationRequested();
  if (closed_.IsCompleted()) throw tuya::TuyaIoException("The connection to the light has closed.");
  std::lock_guard lock(light_->mu_);
  ++light_->heartbeats_;
  co_return;
}

void ScriptedTuyaSession::End(std::exception_ptr failure) {
  // The error must be stored before the token is cancelled: a held set woken by the token looks
  // here for the reason.
  closed_.TrySetException(std::move(failure));
  closed_source_.Cancel();
}

core::Task<void> ScriptedTuyaSession::DisposeAsync() {
  End(std::make_exception_ptr(tuya::TuyaIoException("The light closed the connection.")));
  co_return;
}

}  // namespace lumora::testing
