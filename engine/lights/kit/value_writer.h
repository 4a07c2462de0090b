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
#include "engine/lights/kit/coalescing_writer.h"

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

}  // namespace lumora::lights::kit
