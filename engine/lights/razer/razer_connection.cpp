#include "engine/lights/razer/razer_connection.h"

#include <algorithm>
#include <boost/system/system_error.hpp>
#include <utility>

#include "engine/base/runtime/cancel_outcome.h"
#include "engine/base/runtime/delay.h"
#include "engine/core/links/failed_write.h"
#include "engine/core/log/trace.h"
#include "engine/lights/razer/razer_errors.h"

namespace lumora::razer {

using core::LightAvailability;

namespace {

std::string Where(const RazerDevice& device) {
  return device.Address.to_string() + ":" + std::to_string(device.Port);
}

}  // namespace

RazerConnectFunction OrTcp(RazerConnectFunction connect, core::IClock& clock) {
  if (connect) return connect;
  return [&clock](
             RazerDevice device,
             core::CancellationToken token) -> core::Task<std::shared_ptr<IRazerLightConnection>> {
    co_return co_await TcpRazerLightConnection::ConnectAsync(
        device.Address, static_cast<std::uint16_t>(device.Port), clock, std::move(token));
  };
}

RazerConnection::RazerConnection(RazerDevice device, core::Executor executor, core::IClock& clock,
                                 Options options)
    : device_(std::move(device)),
      clock_(clock),
      tag_(options.tag.empty() ? device_.Address.to_string() : std::move(options.tag)),
      connect_(OrTcp(std::move(options.connect), clock)),
      keep_alive_(options.keep_alive),
      retry_delay_(options.retry_delay),
      on_failure_(std::move(options.on_failure)),
      activity_(core::LightLinkActivity::SharedOrPrivate(std::move(options.activity), clock)),
      idle_gate_(
          activity_, options.idle_policy.value_or(kDefaultIdlePolicy),
          [tag = tag_] { return std::vector<std::string>{tag}; }, [this] { return IsLit(); },
          [this] { return HasUnflushedIntent(); }),
      scope_(std::move(executor)) {
  idle_.TrySetResult();
  woken_ = activity_->Woken().Subscribe([this](const std::optional<std::string>&) {
    // In the background the idle release comes sooner: let the service loop look again.
    if (activity_->Backgrounded()) wake_.Release();
  });
}

RazerConnection::~RazerConnection() { woken_.Reset(); }

LightAvailability RazerConnection::State() const {
  std::lock_guard lock(mu_);
  return state_;
}

bool RazerConnection::HasUnflushedIntent() const {
  if (in_flight_.Count() > 0) return true;
  std::lock_guard lock(mu_);
  return pending_.AnyUnsent();
}

bool RazerConnection::IsLit() const {
  std::lock_guard lock(mu_);
  return pending_.white.value.value_or(0) > 0 || pending_.colour_brightness.value.value_or(0) > 0;
}

void RazerConnection::Start() {
  {
    std::lock_guard lock(mu_);
    if (started_ || disposed_) return;
    started_ = true;
  }
  scope_.Start(RunAsync(), "Razer connection " + tag_);
}

void RazerConnection::Request(const std::function<void(Pending&)>& change, bool notify) {
  {
    std::lock_guard lock(mu_);
    if (idle_.IsCompleted()) idle_ = core::Completion<>();
    change(pending_);
  }
  if (notify) NoteRequested();
}

void RazerConnection::NoteRequested() {
  activity_->RecordCommand(tag_);
  wake_.Release();
}

void RazerConnection::RequestBrightness(int percent, bool notify) {
  Request([percent](Pending& p) { p.white.Set(percent); }, notify);
}

void RazerConnection::RequestTemperature(int kelvin, bool notify) {
  Request([kelvin](Pending& p) { p.temperature.Set(kelvin); }, notify);
}

void RazerConnection::RequestRgb(std::uint8_t r, std::uint8_t g, std::uint8_t b, bool notify) {
  Request([r, g, b](Pending& p) { p.colour.Set({r, g, b}); }, notify);
}

void RazerConnection::RequestChromaBrightness(int percent, bool notify) {
  Request([percent](Pending& p) { p.colour_brightness.Set(percent); }, notify);
}

void RazerConnection::RequestTransientChannels(int white, int colour, bool notify) {
  Request(
      [white, colour](Pending& p) {
        p.transient_white = std::clamp(white, 0, 100);
        p.transient_colour = std::clamp(colour, 0, 100);
        p.white.unsent = true;
        p.colour_brightness.unsent = true;
      },
      notify);
}

void RazerConnection::EndTransient(bool notify) {
  Request(
      [](Pending& p) {
        p.transient_white.reset();
        p.transient_colour.reset();
      },
      notify);
}

core::Task<void> RazerConnection::WaitForIdleAsync(core::CancellationToken token) {
  core::Completion<> idle;
  {
    std::lock_guard lock(mu_);
    idle = idle_;
  }
  co_await idle.Wait(std::move(token));
}

void RazerConnection::SetState(LightAvailability value) {
  {
    std::lock_guard lock(mu_);
    if (state_ == value) return;
    state_ = value;
  }
  state_changed_.Raise();
}

void RazerConnection::Log(const std::string& text) const {
  core::Trace::WriteLine("[razer " + tag_ + "] " + text);
}

core::Task<RazerConnection::Linked> RazerConnection::ConnectAsync(core::CancellationToken token) {
  RazerDevice first = device_;
  first.Port = RazerDevice::kControlPort;
  std::exception_ptr first_error;
  try {
    co_return Linked{co_await connect_(first, token), first};
  } catch (...) {
    first_error = std::current_exception();
  }
  if (token.IsCancellationRequested() || device_.Port == RazerDevice::kControlPort) {
    std::rethrow_exception(first_error);
  }
  std::exception_ptr second_error;
  try {
    co_return Linked{co_await connect_(device_, token), device_};
  } catch (...) {
    second_error = std::current_exception();
  }
  if (!token.IsCancellationRequested()) {
    Log("couldn't connect to " + Where(device_) + " either, " + DescribeFailure(second_error));
  }
  std::rethrow_exception(first_error);
}

core::Task<void> RazerConnection::RunAsync() {
  const core::CancellationToken stop = scope_.Token();
  std::string last_error;
  int failures = 0;
  bool connected_before = false;
  bool failed_since = false;
  while (!stop.IsCancellationRequested()) {
    if (connected_before && !failed_since) SetState(LightAvailability::Ready);
    if (!co_await core::EndedUnlessCancelled(idle_gate_.WaitForDemandAsync(stop))) break;
    RazerDevice target = device_;
    target.Port = RazerDevice::kControlPort;
    std::shared_ptr<IRazerLightConnection> link;
    bool released = false;
    bool linked = false;
    std::exception_ptr failure;
    try {
      SetState(LightAvailability::Connecting);
      Linked reached = co_await ConnectAsync(stop);
      link = std::move(reached.link);
      target = reached.device;
      RazerKeyLightClient client(*link, clock_);
      co_await client.ConnectAsync(stop);
      linked = true;
      connected_before = true;
      failed_since = false;
      SetState(LightAvailability::Ready);
      Log("connected to " + Where(target) +
          (failures > 0 ? " after " + std::to_string(failures) + " failed attempts" : ""));
      last_error.clear();
      failures = 0;
      {
        std::lock_guard lock(mu_);
        pending_.transient_white.reset();
        pending_.transient_colour.reset();
      }
      released = co_await ServiceAsync(client, stop);
    } catch (...) {
      failure = std::current_exception();
    }
    if (link) co_await link->DisposeAsync();
    if (failure) {
      if (stop.IsCancellationRequested()) break;
      failed_since = true;
      SetState(LightAvailability::Unavailable);
      if (on_failure_) on_failure_(failure);
      const std::string text = DescribeFailure(failure);
      const bool same = text == last_error;
      last_error = text;
      ++failures;
      Log(std::string(linked ? "lost the link to " : "couldn't connect to ") + Where(target) +
          ", " + (same ? "same error as before" : text));
    }
    if (stop.IsCancellationRequested()) break;
    if (released) continue;
    if (!co_await core::TryDelay(clock_, retry_delay_, stop)) break;
  }
  SetState(LightAvailability::Unavailable);
}

core::Task<bool> RazerConnection::ServiceAsync(RazerKeyLightClient& client,
                                               core::CancellationToken stop) {
  for (;;) {
    if (stop.IsCancellationRequested()) co_return false;
    core::Duration wait = keep_alive_;
    if (const auto release = idle_gate_.TimeUntilRelease(); release && *release < keep_alive_) {
      wait = std::max(*release, core::Duration::zero());
    }
    const std::optional<bool> woken =
        co_await core::UnlessCancelled(wake_.WaitAsync(clock_, wait, stop));
    if (!woken) co_return false;

    Batch batch;
    core::InFlightIntent::Scope intent;
    {
      std::lock_guard lock(mu_);
      Pending& p = pending_;
      if (std::exchange(p.white.unsent, false)) {
        batch.white = p.transient_white ? p.transient_white : p.white.value;
      }
      if (std::exchange(p.temperature.unsent, false)) batch.temperature = p.temperature.value;
      if (std::exchange(p.colour_brightness.unsent, false)) {
        batch.colour_brightness =
            p.transient_colour ? p.transient_colour : p.colour_brightness.value;
      }
      if (std::exchange(p.colour.unsent, false)) batch.colour = p.colour.value;
      if (!batch.Empty()) intent = in_flight_.Enter();
    }

    if (batch.Empty()) {
      if (const auto release = idle_gate_.TimeUntilRelease();
          release && *release <= core::Duration::zero()) {
        co_return true;
      }
      // A wake whose values an earlier batch already took is no quiet interval.
      if (!*woken) co_await client.SendAndAwaitAckAsync(RazerProtocol::KeepAlive(), stop);
      continue;
    }

    std::exception_ptr error;
    try {
      co_await SendBatchAsync(client, batch, stop);
    } catch (...) {
      error = std::current_exception();
    }
    intent.Dispose();
    if (error) {
      if (core::FailedWrite::ShouldRequeue(error)) {
        {
          std::lock_guard lock(mu_);
          // Only the flags: the newest value of each quantity is what goes out next.
          if (batch.white) pending_.white.unsent = true;
          if (batch.temperature) pending_.temperature.unsent = true;
          if (batch.colour_brightness) pending_.colour_brightness.unsent = true;
          if (batch.colour) pending_.colour.unsent = true;
        }
        wake_.Release();
      }
      std::rethrow_exception(error);
    }
    std::optional<core::Completion<>> idle;
    {
      std::lock_guard lock(mu_);
      if (!pending_.AnyUnsent()) idle = idle_;
    }
    if (idle) idle->TrySetResult();
  }
}

core::Task<void> RazerConnection::SendBatchAsync(RazerKeyLightClient& client, const Batch& batch,
                                                 core::CancellationToken token) {
  // Turning the colour off while the white comes on: the colour goes first, so the light never
  // shows both at once.
  const bool colour_first =
      batch.colour_brightness && *batch.colour_brightness == 0 && batch.white && *batch.white != 0;
  for (int group = 0; group < 2; ++group) {
    const bool white_group = (group == 0) != colour_first;
    if (white_group) {
      if (batch.white) {
        co_await client.SendAndAwaitAckAsync(
            RazerProtocol::Brightness(std::clamp(*batch.white, 0, 100)), token);
      }
      if (batch.temperature) {
        co_await client.SendAndAwaitAckAsync(
            RazerProtocol::Temperature(RazerTemperature::Clamp(*batch.temperature)), token);
      }
    } else {
      if (batch.colour_brightness) {
        co_await client.SendAndAwaitAckAsync(
            RazerProtocol::ChromaBrightness(std::clamp(*batch.colour_brightness, 0, 100)), token);
      }
      if (batch.colour) {
        const auto& [r, g, b] = *batch.colour;
        co_await client.SendAndAwaitAckAsync(RazerProtocol::Rgb(r, g, b), token);
      }
    }
  }
}

core::Task<void> RazerConnection::DisposeAsync() {
  {
    std::lock_guard lock(mu_);
    disposed_ = true;
  }
  woken_.Reset();
  co_await scope_.DisposeAsync();
}

}  // namespace lumora::razer
