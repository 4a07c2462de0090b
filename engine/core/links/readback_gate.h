// Decides, per light and quantity, whether a state the device reported may replace the engine's
// own value: only when no write of that quantity happened since the read began and the last write
// has had time to settle on the device. Drivers keep one per light.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "engine/base/runtime/clock.h"
#include "engine/core/links/light_state_field.h"
#include "engine/core/links/readback_token.h"

namespace lumora::core {

// Implemented by a driver's writer: whether a write of the quantity is still queued or in flight.
class IOutstandingWrites {
 public:
  virtual ~IOutstandingWrites() = default;
  virtual bool HasOutstanding(LightStateField field) const = 0;
};

class ReadbackGate {
 public:
  static constexpr Duration kDefaultSettleWindow = std::chrono::seconds(2);

  // No window means 2 seconds. The clock must outlive the gate.
  explicit ReadbackGate(IClock& clock, std::optional<Duration> settle_window = std::nullopt);

  // One state read: the token is taken when the read begins, so a report can only be judged
  // against the writes that happened before it.
  class Read {
   public:
    const ReadbackToken& Token() const { return token_; }
    // Whether the reported value of the quantity may be taken: the gate accepts it, the writer
    // has nothing of it outstanding, and the gate still accepts it afterwards.
    bool ShouldTake(LightStateField field, const IOutstandingWrites* outstanding = nullptr) const;

   private:
    friend class ReadbackGate;
    Read(const ReadbackGate& gate, ReadbackToken token) : gate_(&gate), token_(token) {}
    const ReadbackGate* gate_;
    ReadbackToken token_;
  };

  // Call for every write of the quantity that is sent or queued.
  void RecordWrite(LightStateField field);
  // Call just before reading state from the device (or when a report to judge arrives).
  ReadbackToken Capture() const;
  // Capture wrapped with the judgement that needs it.
  // The read must not outlive the gate.
  Read BeginRead() const { return Read(*this, Capture()); }
  bool ShouldAccept(LightStateField field, const ReadbackToken& token) const;
  // Forgets all writes; every token taken before is refused from now on.
  void Reset();

 private:
  static constexpr std::size_t kFields = 4;
  static std::size_t Slot(LightStateField field);

  IClock& clock_;
  const Duration settle_window_;
  mutable std::mutex mu_;
  std::array<std::optional<TimePoint>, kFields> last_write_{};
  std::array<std::int64_t, kFields> generation_{};
};

}  // namespace lumora::core
