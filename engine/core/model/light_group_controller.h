// Drives a group of lights as if it were one light: name, capabilities and state are derived from
// what the members announced, and an intent is applied to every member at once. The group service
// attaches and detaches members as lights join, leave, appear and disappear.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/model/i_light_controller.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/ui_notify.h"

namespace lumora::core {

// Create it with std::make_shared: member notifications reach it through a weak reference.
//
// The group keeps each member's capabilities and state as the member last announced them and
// derives its own from those once per member change, so a read costs no member reads. A member is
// read when it announces a change (only that member), on the first read after it was attached, and
// once more at the end of an apply; a change announced while the group applies is read with the
// others at the end, or by a read before then. Members are always read outside the group's lock.
class LightGroupController final : public IGroupController,
                                   public std::enable_shared_from_this<LightGroupController> {
 public:
  LightGroupController(std::string id, std::string name, UiDispatcher dispatcher = {});
  ~LightGroupController() override;
  LightGroupController(const LightGroupController&) = delete;
  LightGroupController& operator=(const LightGroupController&) = delete;

  std::string Id() const override { return id_; }
  std::string Name() const override;
  // Raises "Name" when the name differs (ordinal).
  void SetName(std::string name);
  // Kept as one value between changes: two reads compare equal, tone list included.
  LightCapabilities Capabilities() const override;
  LightControlState State() const override;
  // Applies to every member at once; fails, once all have ended, with the first failure in member
  // order. Adjustments carry the member's name: "Desk: clamped ...".
  Task<ApplyResult> ApplyAsync(LightIntent intent, CancellationToken cancellation) override;
  // A member's "State" (or unnamed) change raises "State", once per apply for the changes made
  // while the group applies; a member's "Capabilities" raises "Capabilities" when the group's
  // capabilities changed by value.
  Event<std::string>& PropertyChanged() override { return property_changed_; }
  std::vector<std::shared_ptr<ILightController>> MemberControllers() const override;
  // The members in order, as one shared list that keeps them alive: no count on each member.
  using Members = std::vector<std::shared_ptr<ILightController>>;
  std::shared_ptr<const Members> SharedMembers() const { return Snapshot(); }

  // The group service's calls. Attach answers false when a member with that id is attached;
  // Detach false when none is. They take only this controller's lock and call no member.
  bool Attach(std::shared_ptr<ILightController> member);
  bool Detach(const std::string& light_id);
  void DetachAll();
  // After membership changes: "Members", "Capabilities", "State".
  void RaiseAggregateChanged();

  // The tone last chosen through this group, if any.
  std::optional<std::string> ToneSelection() const;
  int ApplyingCount() const { return applying_.load(); }

 private:
  // The values of a member's state that the group derives its own from, as a reading holds them
  // and the member's share keeps them: small, so that the reading of every member after an apply
  // and the derivation over all of them touch few lines.
  struct Values {
    bool on = false;
    bool has_hue = false;
    LightAvailability availability = LightAvailability::Unavailable;
    util::Color colour{};
    double brightness = 0;
    double kelvin = 0;
    double tint = 0;
    double hue = 0;  // when has_hue
    RgbwLevels levels{};
  };
  // What one member adds to the group's state, kept as a small record of its own so that deriving
  // the group's state reads little per member.
  struct Share {
    // The member's tone its mode was last read as, and that mode's index: a mode read as the
    // same tone needs no look-up. The controller keeps the tone alive.
    const std::string* tone = nullptr;
    int tone_mode = -1;
    int mode = -1;       // the state's mode as an index in modes_, -1 when absent
    bool known = false;  // capabilities and state read since it was attached; else left out
    bool white = false;
    bool tint = false;
    bool colour = false;
    bool rgbw = false;
    Values values;
  };
  // One attached member with what it last announced. Each reading takes a ticket under the lock
  // and stores its values only when no reading with a later ticket has (readings of one member
  // may race on different threads). Its state is kept only as its share. What a state reading
  // and the derivation touch comes first, in two whole lines; the rest is read on capability
  // reads and membership changes.
  struct alignas(64) Member {
    std::uint64_t slot = 0;  // unique per attach
    std::uint64_t state_issued = 0, state_stored = 0;
    Share share;
    std::uint64_t caps_issued = 0, caps_stored = 0;
    // Set, without the group's lock, when it announced a state change while the group applied;
    // read on the next group read. One of stale_blocks_, so that the members' flags share lines.
    std::atomic<bool>* stale = nullptr;
    std::string id;
    std::shared_ptr<ILightController> controller;
    Subscription subscription;
    LightCapabilities caps;
    std::vector<ToneOption> tones;  // caps.Tones(), kept so that reads build no list
  };
  static_assert(sizeof(std::uint64_t) * 3 + sizeof(Share) == 128,
                "a state reading stores into two lines of its member");
  // Stale flags, 64 to a block; a block lives as long as the group, and a detached member's flag
  // is handed to the next attached (a late change of the detached one costs that one a reading).
  static constexpr std::size_t kStaleFlags = 64;
  struct StaleBlock {
    std::atomic<bool> flags[kStaleFlags] = {};
  };
  // What to read besides the members not known yet.
  struct ReadRequest {
    std::uint64_t slot = 0;
    bool caps = false;
    bool state = false;
    bool every_state = false;  // every member's state, as after an apply
  };

  std::shared_ptr<const Members> Snapshot() const;
  void OnMemberChanged(std::uint64_t slot, std::atomic<bool>& stale, const std::string& property);
  // Reads the members asked for and those not known yet, outside the lock, and derives the
  // group's values again; answers whether the group's capabilities changed by value.
  bool Refresh(ReadRequest request) const;
  // Reads every member's state again, outside the lock.
  void RereadStates() const;
  // Marks the member's state to be read on the next group read; takes no lock, as every member
  // of an applying group announces.
  void MarkStale(std::atomic<bool>& stale);
  // What a reading keeps of a member's state; the mode apart.
  static Values ValuesOf(const LightController::ShareReading& s);
  // The member's share of its capabilities and of a state read from it: `tone` is the mode when
  // it is one of the light's tones; else `mode`, null when absent.
  static void ShareCaps(Member& m);
  void ShareStateLocked(Member& m, const Values& values, const std::string* tone,
                        const std::string* mode) const;
  Member* FindLocked(std::uint64_t slot) const;
  // The index of the mode in modes_, added when new; -1 for no mode.
  int ModeIndexLocked(const std::string& mode) const;
  // Recomputes over the known members; answers whether the capabilities changed by value.
  bool DeriveCapabilitiesLocked() const;
  void DeriveStateLocked() const;
  void DeriveModeLocked() const;
  const ToneOption* OfferedLocked(const std::string& tone_id) const;
  std::optional<std::string> ImpliedToneLocked(const LightIntent& intent) const;
  void DropStaleSelection();
  void Raise(const char* property);
  void RaiseStateOrDefer();
  // Counts an apply as ended and raises the "State" its members' changes deferred.
  void EndApplying();

  const std::string id_;
  const UiDispatcher dispatcher_;
  mutable std::mutex mu_;
  std::string name_;
  std::optional<std::string> tone_selection_;
  std::shared_ptr<const Members> members_;
  std::uint64_t next_slot_ = 0;
  // What the members announced and the group's values derived from it: a cache that reads fill
  // too, hence mutable.
  mutable std::vector<Member> slots_;  // in member order
  std::vector<std::unique_ptr<StaleBlock>> stale_blocks_;
  std::vector<std::atomic<bool>*> free_stale_;  // of detached members
  mutable std::size_t unknown_ = 0;
  // Set after a member's stale flag: the next read looks for the flagged members.
  mutable std::atomic<bool> any_stale_{false};
  mutable LightCapabilities caps_;
  mutable std::vector<ToneOption> tones_;  // caps_.Tones()
  mutable LightControlState state_;
  // Every mode a member reported, so that members are compared by index; a handful of tones.
  mutable std::vector<std::string> modes_;
  mutable int uniform_mode_ = -1;  // the mode every known member reports, as an index
  std::atomic<int> applying_{0};
  std::atomic<bool> state_deferred_{false};
  Event<std::string> property_changed_;
};

}  // namespace lumora::core
