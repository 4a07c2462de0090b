// The bookkeeping every writer of plain values shares, over the coalescing send loop: the newest
// requested values waiting to go, the quantities a send carries while it is on the wire (what the
// read-back gate asks about), and the event raised once a send ended. The maker keeps only its
// wire: how taken values become bytes or requests, and where they go.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "engine/base/runtime/event.h"
#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_gate.h"
#include "engine/lights/kit/coalescing_writer.h"
#include "engine/lights/kit/power_delivery.h"

namespace lumora::lights::kit {

// The quantities one batch carries, in the order they were added (the order Sent reports).
class Fields {
 public:
  using Field = core::LightStateField;

  // Adds `field` when `present` and not already there.
  Fields& Add(Field field, bool present = true) {
    if (present && !Has(field)) fields_[count_++] = field;
    return *this;
  }
  bool Has(Field field) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (fields_[i] == field) return true;
    }
    return false;
  }
  bool Empty() const { return count_ == 0; }
  template <class T = Field>
  std::vector<T> List() const {
    std::vector<T> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < count_; ++i) out.push_back(static_cast<T>(fields_[i]));
    return out;
  }

 private:
  std::array<Field, 4> fields_{};
  std::size_t count_ = 0;
};

// The batch of a white light: power, brightness and temperature in kelvin, carried in that order.
struct WhiteValues {
  std::optional<bool> power;
  std::optional<int> brightness;
  std::optional<int> temperature;

  Fields Carried() const {
    using Field = core::LightStateField;
    return Fields{}
        .Add(Field::Power, power.has_value())
        .Add(Field::Brightness, brightness.has_value())
        .Add(Field::Temperature, temperature.has_value());
  }
};

// The batch of a light that is sent power, brightness and one tone, a white or a colour.
template <class White, class Colour>
struct ToneValues {
  std::optional<bool> power;
  std::optional<double> brightness;
  std::optional<White> white;
  std::optional<Colour> colour;

  Fields Carried() const {
    using Field = core::LightStateField;
    return Fields{}
        .Add(Field::Power, power.has_value())
        .Add(Field::Brightness, brightness.has_value())
        .Add(Field::Temperature, white.has_value())
        .Add(Field::Colour, colour.has_value());
  }
  // Takes what `newer` holds; its tone replaces the other one.
  void Merge(const ToneValues& newer) {
    if (newer.power) power = newer.power;
    if (newer.brightness) brightness = newer.brightness;
    if (newer.white) {
      white = newer.white;
      colour.reset();
    }
    if (newer.colour) {
      colour = newer.colour;
      white.reset();
    }
  }
};

// `Values` is the maker's batch: default-constructed means nothing pending, and
// `Fields Carried() const` names the quantities it holds. `SentField` is how Sent names a
// quantity to the maker's subscribers.
template <class Values, class SentField = core::LightStateField>
class ValueWriter {
 public:
  using Start = CoalescingWriter::Start;
  // One pass of the loop: take, send, land. False ends the loop (the writer's own stop).
  using Pass = std::function<core::Task<bool>(core::CancellationToken)>;

  ValueWriter(core::Executor executor, CoalescingWriter::Options options, Pass pass)
      : writer_(mu_, std::move(executor), std::move(options),
                {[this] { return !pending_.Carried().Empty(); }, std::move(pass)}) {}
  ValueWriter(const ValueWriter&) = delete;
  ValueWriter& operator=(const ValueWriter&) = delete;

  // Nothing runs before this, so the maker may finish building first.
  void Begin() { writer_.Begin(); }

  // Runs fill(pending) under the lock and wakes the loop; false when dropped after disposal.
  template <class Fill>
  bool Request(Fill&& fill, Start start = Start::kNow) {
    return writer_.Request([&] { fill(pending_); }, start);
  }
  void StartSending() { writer_.StartSending(); }

  // Runs fn(pending) under the lock, for the maker's own state kept beside the values.
  template <class Fn>
  decltype(auto) WithLock(Fn&& fn) {
    std::lock_guard lock(mu_);
    return fn(pending_);
  }
  template <class Fn>
  decltype(auto) WithLock(Fn&& fn) const {
    std::lock_guard lock(mu_);
    return fn(pending_);
  }

  // Takes everything pending and marks what it carries in flight; `also` runs under the same
  // lock for whatever else the pass reads with the values.
  template <class Also = void (*)()>
  Values Take(Also&& also = [] {}) {
    std::lock_guard lock(mu_);
    Values taken = std::exchange(pending_, Values{});
    in_flight_ = taken.Carried();
    also();
    return taken;
  }

  // Ends a send: Sent with `attempted` (unless empty) from the loop, then under the lock
  // settle(pending) runs and the in-flight marks clear, so a subscriber still sees them.
  template <class Settle>
  void Land(const Fields& attempted, Settle&& settle) {
    if (!attempted.Empty()) sent_.Raise(attempted.template List<SentField>());
    std::lock_guard lock(mu_);
    settle(pending_);
    in_flight_ = Fields{};
  }
  void Land(const Fields& attempted) {
    Land(attempted, [](Values&) {});
  }
  // Runs fn(pending) under the lock to put back what a refused send carried, and wakes the loop.
  template <class Fn>
  void PutBack(Fn&& fn) {
    WithLock(std::forward<Fn>(fn));
    writer_.Wake();
  }

  // Pending or in flight.
  bool HasOutstanding(core::LightStateField field) const {
    std::lock_guard lock(mu_);
    return HasOutstandingLocked(field);
  }
  // The same, inside WithLock.
  bool HasOutstandingLocked(core::LightStateField field) const {
    return pending_.Carried().Has(field) || in_flight_.Has(field);
  }

  core::Event<std::vector<SentField>>& Sent() { return sent_; }
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {}) {
    return writer_.WaitForIdleAsync(std::move(token));
  }
  core::Completion<> Idle() const { return writer_.Idle(); }
  // Whether disposal began; safe under the lock.
  bool Stopping() const { return writer_.Stopping(); }
  core::CancellationToken Token() const { return writer_.Token(); }
  core::Task<void> DisposeAsync() { return writer_.DisposeAsync(); }

 private:
  mutable std::mutex mu_;
  Values pending_{};
  Fields in_flight_;
  core::Event<std::vector<SentField>> sent_;
  CoalescingWriter writer_;  // last: the loop ends before anything it uses goes
};

// What a maker's writer of plain values publishes of its value writer: the read-back gate's
// question, the event raised after each send, the idle wait and disposal. The maker adds its
// requests and its send pass, which runs `values_`.
template <class Values, class SentField = core::LightStateField>
class ValueWriterFront : public core::IOutstandingWrites {
 public:
  using Start = CoalescingWriter::Start;

  // Pending or in flight.
  bool HasOutstanding(core::LightStateField field) const override {
    return values_.HasOutstanding(field);
  }
  // Raised from the send loop after each send with the quantities it carried.
  core::Event<std::vector<SentField>>& Sent() { return values_.Sent(); }
  // Completes once a pass ended with nothing pending.
  core::Task<void> WaitForIdleAsync(core::CancellationToken token = {}) {
    return values_.WaitForIdleAsync(std::move(token));
  }
  core::Task<void> DisposeAsync() { return values_.DisposeAsync(); }

 protected:
  // Nothing runs before values_.Begin(), so the maker may finish building first.
  ValueWriterFront(core::Executor executor, CoalescingWriter::Options options,
                   typename ValueWriter<Values, SentField>::Pass pass)
      : values_(std::move(executor), std::move(options), std::move(pass)) {}

  ValueWriter<Values, SentField> values_;
};

// The same for a writer whose callers may wait until its last power change reached the device.
// A request whose values carry power marks the change pending; the pass that took it settles it.
template <class Values, class SentField = core::LightStateField>
class PoweredValueWriterFront : public ValueWriterFront<Values, SentField> {
 public:
  // False once disposal began; otherwise whether the last power change reached the device and
  // left it in `on`, waiting for one still pending. Decided at the call.
  core::Task<bool> ConfirmPowerWriteAsync(bool on, core::CancellationToken token = {}) {
    return this->values_.WithLock([&](const Values&) {
      if (this->values_.Stopping()) return PowerDelivery::Answer(false);
      return power_delivery_.ConfirmAsync(on, std::move(token));
    });
  }
  // Stops the loop; waiting confirmations end false. A writer that drops later requests also
  // forgets what was pending.
  core::Task<void> DisposeAsync() {
    co_await this->values_.DisposeAsync();
    this->values_.WithLock([&](Values& pending) {
      power_delivery_.Complete(std::nullopt);
      if (forget_on_disposal_) pending = Values{};
    });
  }

 protected:
  PoweredValueWriterFront(core::Executor executor, CoalescingWriter::Options options,
                          typename ValueWriter<Values, SentField>::Pass pass)
      : ValueWriterFront<Values, SentField>(std::move(executor), options, std::move(pass)),
        forget_on_disposal_(options.after_disposal == CoalescingWriter::AfterDisposal::kDrop) {}

  // Runs fill(pending) under the lock and wakes the loop; false when dropped after disposal.
  template <class Fill>
  bool Request(Fill&& fill, CoalescingWriter::Start start = CoalescingWriter::Start::kNow) {
    return this->values_.Request(
        [&](Values& pending) {
          fill(pending);
          if (pending.Carried().Has(core::LightStateField::Power)) power_delivery_.MarkPending();
        },
        start);
  }
  // Under the lock, for a pass that took a power change: it ends with `outcome` unless a newer
  // change already waits in `pending` to carry it.
  void SettlePowerLocked(const Values& pending, std::optional<bool> outcome) {
    if (!pending.Carried().Has(core::LightStateField::Power)) power_delivery_.Complete(outcome);
  }
  // True for the first request dropped after disposal, for one log line.
  bool FirstDrop() {
    return this->values_.WithLock([&](Values&) { return !std::exchange(drop_noted_, true); });
  }

 private:
  const bool forget_on_disposal_;
  // Under the writer's lock.
  PowerDelivery power_delivery_;
  bool drop_noted_ = false;
};

}  // namespace lumora::lights::kit
