/*
 * Judges reported state by a write counter and a last write time per quantity. A token copies the
 * counters when a read begins, and a report passes only if its counter is unchanged and the settle
 * window has run out. One mutex guards both arrays, so a check never sees half a write.
 */
#include "engine/core/links/readback_gate.h"

namespace lumora::core {

ReadbackGate::ReadbackGate(IClock& clock, std::optional<Duration> settle_window)
    : clock_(clock), settle_window_(settle_window.value_or(kDefaultSettleWindow)) {}

std::size_t ReadbackGate::Slot(LightStateField field) {
  const int value = static_cast<int>(field);
  // Values outside the enumeration share the last slot, Colour's, so indexing stays in bounds.
  return value >= 0 && value < static_cast<int>(kFields) ? static_cast<std::size_t>(value)
                                                         : kFields - 1;
}

void ReadbackGate::RecordWrite(LightStateField field) {
  std::lock_guard lock(mu_);
  const std::size_t i = Slot(field);
  last_write_[i] = clock_.Now();
  ++generation_[i];
}

ReadbackToken ReadbackGate::Capture() const {
  std::lock_guard lock(mu_);
  return ReadbackToken{generation_[0], generation_[1], generation_[2], generation_[3]};
}

bool ReadbackGate::ShouldAccept(LightStateField field, const ReadbackToken& token) const {
  std::lock_guard lock(mu_);
  const std::size_t i = Slot(field);
  if (generation_[i] != token.For(field)) return false;
  if (last_write_[i]) return clock_.Now() - *last_write_[i] >= settle_window_;
  return true;
}

void ReadbackGate::Reset() {
  std::lock_guard lock(mu_);
  for (std::size_t i = 0; i < kFields; ++i) {
    last_write_[i].reset();
    // Counters go up rather than back to zero, or an old token could match again.
    ++generation_[i];
  }
}

bool ReadbackGate::Read::ShouldTake(LightStateField field,
                                    const IOutstandingWrites* outstanding) const {
  if (!gate_->ShouldAccept(field, token_)) return false;
  if (outstanding != nullptr && outstanding->HasOutstanding(field)) return false;
  // Catches a write recorded while the writer was being asked.
  return gate_->ShouldAccept(field, token_);
}

}  // namespace lumora::core
