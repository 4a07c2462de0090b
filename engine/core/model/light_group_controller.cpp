#include "engine/core/model/light_group_controller.h"

#include <algorithm>
#include <exception>
#include <typeinfo>

#include "engine/core/model/argument_error.h"
#include "engine/core/model/light_controller.h"

namespace lumora::core {
namespace {

const ToneOption* FindTone(const std::vector<ToneOption>& tones, const std::string& id) {
  for (const ToneOption& t : tones) {
    if (t.Id == id) return &t;
  }
  return nullptr;
}

// Equal flags and ranges, and tone lists equal by value: a group builds a new list whenever it
// derives its capabilities again, and LightCapabilities compares lists by identity.
bool SameByValue(const LightCapabilities& a, const LightCapabilities& b) {
  LightCapabilities a_flags = a;
  LightCapabilities b_flags = b;
  a_flags.ExplicitTones = b_flags.ExplicitTones = nullptr;
  if (!(a_flags == b_flags)) return false;
  if (!a.ExplicitTones || !b.ExplicitTones) return a.ExplicitTones == b.ExplicitTones;
  return *a.ExplicitTones == *b.ExplicitTones;
}

// What the group keeps of a member's state, read narrowly from a light's controller.
LightController::ShareReading ReadShare(const ILightController& controller) {
  if (typeid(controller) == typeid(LightController)) {
    return static_cast<const LightController&>(controller).ReadShare();
  }
  LightControlState s = controller.State();
  return {.IsOn = s.IsOn,
          .Availability = s.Availability,
          .Brightness = s.Brightness,
          .TemperatureK = s.TemperatureK,
          .Tint = s.Tint,
          .Colour = s.Colour,
          .HueDegrees = s.HueDegrees,
          .Rgbw = s.Rgbw,
          .Mode = std::move(s.Mode)};
}

double Mean(double sum, std::size_t count) {
  return count == 0 ? 0 : sum / static_cast<double>(count);
}

}  // namespace

LightGroupController::Values LightGroupController::ValuesOf(
    const LightController::ShareReading& s) {
  return {.on = s.IsOn,
          .has_hue = s.HueDegrees.has_value(),
          .availability = s.Availability,
          .colour = s.Colour,
          .brightness = s.Brightness,
          .kelvin = s.TemperatureK,
          .tint = s.Tint,
          .hue = s.HueDegrees.value_or(0),
          .levels = s.Rgbw};
}

LightGroupController::LightGroupController(std::string id, std::string name,
                                           UiDispatcher dispatcher)
    : id_(std::move(id)),
      dispatcher_(std::move(dispatcher)),
      name_(std::move(name)),
      members_(std::make_shared<const Members>()) {
  DeriveStateLocked();
}

LightGroupController::~LightGroupController() { DetachAll(); }

std::string LightGroupController::Name() const {
  std::lock_guard lock(mu_);
  return name_;
}

void LightGroupController::SetName(std::string name) {
  {
    std::lock_guard lock(mu_);
    if (name_ == name) return;
    name_ = std::move(name);
  }
  Raise("Name");
}

std::optional<std::string> LightGroupController::ToneSelection() const {
  std::lock_guard lock(mu_);
  return tone_selection_;
}

std::shared_ptr<const LightGroupController::Members> LightGroupController::Snapshot() const {
  std::lock_guard lock(mu_);
  return members_;
}

std::vector<std::shared_ptr<ILightController>> LightGroupController::MemberControllers() const {
  return *Snapshot();
}

bool LightGroupController::Attach(std::shared_ptr<ILightController> member) {
  if (!member) throw ArgumentNullError("member");
  const std::string member_id = member->Id();
  std::lock_guard lock(mu_);
  // Ids are looked up in the member slots: no member is called under the lock.
  for (const Member& m : slots_) {
    if (m.id == member_id) return false;
  }
  auto next = std::make_shared<Members>(*members_);
  next->push_back(member);
  members_ = std::move(next);
  Member added;
  added.slot = ++next_slot_;
  added.id = member_id;
  added.controller = member;
  if (free_stale_.empty()) {
    stale_blocks_.push_back(std::make_unique<StaleBlock>());
    for (std::size_t i = kStaleFlags; i-- > 0;) {
      free_stale_.push_back(&stale_blocks_.back()->flags[i]);
    }
  }
  added.stale = free_stale_.back();
  free_stale_.pop_back();
  added.stale->store(false);
  std::weak_ptr<LightGroupController> weak = weak_from_this();
  // The flag is reached only through a live group, which keeps its blocks.
  added.subscription = member->PropertyChanged().Subscribe(
      [weak, slot = added.slot, stale = added.stale](const std::string& property) {
        if (auto self = weak.lock()) self->OnMemberChanged(slot, *stale, property);
      });
  slots_.push_back(std::move(added));
  // Left out of the derived values until it is read, outside the lock.
  ++unknown_;
  return true;
}

bool LightGroupController::Detach(const std::string& light_id) {
  // Declared before the lock: the subscription and the member are released after it.
  Member dropped;
  std::lock_guard lock(mu_);
  auto it =
      std::find_if(slots_.begin(), slots_.end(), [&](const Member& m) { return m.id == light_id; });
  if (it == slots_.end()) return false;
  const auto index = it - slots_.begin();
  auto next = std::make_shared<Members>(*members_);
  next->erase(next->begin() + index);
  members_ = std::move(next);
  dropped = std::move(*it);
  free_stale_.push_back(dropped.stale);
  slots_.erase(it);
  if (dropped.share.known) {
    DeriveCapabilitiesLocked();
    DeriveStateLocked();
  } else {
    --unknown_;
  }
  return true;
}

void LightGroupController::DetachAll() {
  std::vector<Member> dropped;
  std::lock_guard lock(mu_);
  dropped.swap(slots_);
  for (const Member& m : dropped) free_stale_.push_back(m.stale);
  unknown_ = 0;
  members_ = std::make_shared<const Members>();
  DeriveCapabilitiesLocked();
  DeriveStateLocked();
}

void LightGroupController::Raise(const char* property) {
  if (!dispatcher_) {
    property_changed_.Raise(property);
    return;
  }
  // A dispatched notification keeps a shared controller alive until it has run.
  if (auto self = weak_from_this().lock()) {
    UiNotify::Raise(dispatcher_, [self, property] { self->property_changed_.Raise(property); });
  } else {
    UiNotify::Raise(dispatcher_, [this, property] { property_changed_.Raise(property); });
  }
}

void LightGroupController::OnMemberChanged(std::uint64_t slot, std::atomic<bool>& stale,
                                           const std::string& property) {
  if (property.empty() || property == "State") {
    // While the group applies, every member changes: they are read together at its end, or by a
    // read of the group before then, not once per change.
    if (applying_.load() > 0) {
      MarkStale(stale);
    } else {
      Refresh({.slot = slot, .state = true});
    }
    DropStaleSelection();
    RaiseStateOrDefer();
  } else if (property == "Capabilities") {
    if (Refresh({.slot = slot, .caps = true})) Raise("Capabilities");
  }
}

void LightGroupController::MarkStale(std::atomic<bool>& stale) {
  // In this order: a read that clears any_stale_ before the member's flag is set leaves
  // any_stale_ set for the next read. Every member of an applying group marks itself, so the
  // shared flag is written only when a read has cleared it; a read that clears it after it was
  // seen set finds this member's flag.
  stale.store(true);
  if (!any_stale_.load()) any_stale_.store(true);
}

void LightGroupController::RaiseStateOrDefer() {
  // While the group applies, its members' changes are announced once, when the apply ends.
  if (applying_.load() > 0) {
    state_deferred_.store(true);
    // The apply may have ended after the check: then its end did not see this change.
    if (applying_.load() > 0 || !state_deferred_.exchange(false)) return;
  }
  Raise("State");
}

void LightGroupController::EndApplying() {
  --applying_;
  if (state_deferred_.exchange(false)) Raise("State");
}

void LightGroupController::RaiseAggregateChanged() {
  Refresh({});
  DropStaleSelection();
  Raise("Members");
  Raise("Capabilities");
  Raise("State");
}

LightGroupController::Member* LightGroupController::FindLocked(std::uint64_t slot) const {
  // Slots grow with every attach and keep their order: the list is sorted by slot.
  auto it = std::lower_bound(slots_.begin(), slots_.end(), slot,
                             [](const Member& m, std::uint64_t s) { return m.slot < s; });
  return it != slots_.end() && it->slot == slot ? &*it : nullptr;
}

int LightGroupController::ModeIndexLocked(const std::string& mode) const {
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    if (modes_[i] == mode) return static_cast<int>(i);
  }
  modes_.push_back(mode);
  return static_cast<int>(modes_.size() - 1);
}

bool LightGroupController::Refresh(ReadRequest request) const {
  if (request.state && !request.caps) {
    // The common case, one member's change while every member is known: no list is built.
    std::shared_ptr<ILightController> controller;
    std::uint64_t ticket = 0;
    {
      std::lock_guard lock(mu_);
      if (unknown_ == 0 && !any_stale_.load()) {
        Member* m = FindLocked(request.slot);
        if (m == nullptr) return false;
        controller = m->controller;
        ticket = ++m->state_issued;
      }
    }
    if (controller) {
      const LightController::ShareReading state = ReadShare(*controller);
      const Values values = ValuesOf(state);
      std::lock_guard lock(mu_);
      Member* m = FindLocked(request.slot);
      if (m != nullptr && ticket > m->state_stored) {
        m->state_stored = ticket;
        ShareStateLocked(*m, values, state.Tone, state.Mode ? &*state.Mode : nullptr);
        DeriveStateLocked();
      }
      return false;
    }
  }
  // Capabilities are read only for members not known yet or announcing them, and a mode that is
  // not one of the light's tones is rare, so both are kept apart: the reading of every state
  // after an apply stays a small list.
  struct Reading {
    std::uint64_t slot = 0;
    std::uint64_t state_ticket = 0;  // 0: not read
    std::uint32_t index = 0;         // in members
    std::int32_t text = -1;          // the mode in texts when it is not a tone; -1: none
    const std::string* tone = nullptr;
    Values values;
  };
  struct CapsReading {
    LightCapabilities caps;
    std::vector<ToneOption> tones;  // caps.Tones(), built outside the lock too
  };
  std::vector<Reading> readings;
  // Capability tickets by reading, up to the last one that reads capabilities; 0: not read.
  std::vector<std::uint64_t> caps_tickets;
  std::vector<std::string> texts;
  // Keeps every member read alive: it lists the members in the order of the slots at the time.
  std::shared_ptr<const Members> members;
  {
    std::lock_guard lock(mu_);
    // Cleared before the flags are: a flag set after this sets it again.
    const bool any_stale = any_stale_.exchange(false);
    if (request.slot == 0 && unknown_ == 0 && !any_stale && !request.every_state) return false;
    members = members_;
    readings.reserve(request.every_state || any_stale ? slots_.size() : unknown_ + 1);
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      Member& m = slots_[i];
      const bool asked = m.slot == request.slot;
      const bool caps = !m.share.known || (asked && request.caps);
      // This reading starts after the change was announced, so it sees it.
      const bool stale = any_stale && m.stale->exchange(false);
      const bool state = !m.share.known || (asked && request.state) || stale || request.every_state;
      if (!caps && !state) continue;
      Reading& r = readings.emplace_back();
      r.slot = m.slot;
      r.index = static_cast<std::uint32_t>(i);
      if (caps) {
        caps_tickets.resize(readings.size());
        caps_tickets.back() = ++m.caps_issued;
      }
      if (state) r.state_ticket = ++m.state_issued;
    }
  }
  if (readings.empty()) return false;
  std::vector<CapsReading> caps;  // one per reading once any reads its capabilities
  if (!caps_tickets.empty()) caps.resize(readings.size());
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Reading& r = readings[i];
    ILightController& controller = *(*members)[r.index];
    if (i < caps_tickets.size() && caps_tickets[i] != 0) {
      caps[i].caps = controller.Capabilities();
      caps[i].tones = caps[i].caps.Tones();
    }
    if (r.state_ticket != 0) {
      LightController::ShareReading state = ReadShare(controller);
      r.values = ValuesOf(state);
      r.tone = state.Tone;
      if (state.Mode) {
        r.text = static_cast<std::int32_t>(texts.size());
        texts.push_back(std::move(*state.Mode));
      }
    }
  }

  std::lock_guard lock(mu_);
  bool caps_dirty = false;
  bool state_dirty = false;
  // Readings and slots are both in slot order; members detached meanwhile are passed over.
  auto at = slots_.begin();
  for (std::size_t i = 0; i < readings.size(); ++i) {
    Reading& r = readings[i];
    while (at != slots_.end() && at->slot < r.slot) ++at;
    if (at == slots_.end() || at->slot != r.slot) continue;
    Member& m = *at;
    if (i < caps_tickets.size() && caps_tickets[i] > m.caps_stored) {
      m.caps_stored = caps_tickets[i];
      m.caps = std::move(caps[i].caps);
      m.tones = std::move(caps[i].tones);
      ShareCaps(m);
      caps_dirty = caps_dirty || m.share.known;
    }
    if (r.state_ticket > m.state_stored) {
      m.state_stored = r.state_ticket;
      ShareStateLocked(m, r.values, r.tone,
                       r.text >= 0 ? &texts[static_cast<std::size_t>(r.text)] : nullptr);
      state_dirty = state_dirty || m.share.known;
    }
    if (!m.share.known && m.caps_stored != 0 && m.state_stored != 0) {
      m.share.known = true;
      --unknown_;
      caps_dirty = state_dirty = true;
    }
  }
  bool caps_changed = false;
  if (caps_dirty) caps_changed = DeriveCapabilitiesLocked();
  // The state counts members by their capabilities too.
  if (caps_dirty || state_dirty) DeriveStateLocked();
  return caps_changed;
}

void LightGroupController::RereadStates() const { Refresh({.every_state = true}); }

bool LightGroupController::DeriveCapabilitiesLocked() const {
  std::vector<const Member*> known;
  known.reserve(slots_.size());
  for (const Member& m : slots_) {
    if (m.share.known) known.push_back(&m);
  }
  LightCapabilities g;
  if (!known.empty()) {
    const auto all = [&](auto pred) {
      return std::all_of(known.begin(), known.end(),
                         [&](const Member* m) { return pred(m->caps); });
    };
    g.HasDiscretePower = all([](const auto& c) { return c.HasDiscretePower; });
    g.HasWhite = all([](const auto& c) { return c.HasWhite; });
    g.HasColour = all([](const auto& c) { return c.HasColour; });
    g.HasTint = all([](const auto& c) { return c.HasTint; });
    g.HasRgbw = all([](const auto& c) { return c.HasRgbw; });
    g.HasReadback = all([](const auto& c) { return c.HasReadback; });
    g.ColourAccurate = all([](const auto& c) { return c.HasColour && c.ColourAccurate; });
    g.HasSaturation = all([](const auto& c) { return c.HasColour && c.HasSaturation; });
    if (g.HasWhite) {
      std::optional<double> lo_max, hi_min, lo_min, hi_max;
      for (const Member* m : known) {
        const LightCapabilities& c = m->caps;
        if (!c.HasWhite || !c.MinTemperatureK || !c.MaxTemperatureK) continue;
        const double lo = *c.MinTemperatureK;
        const double hi = *c.MaxTemperatureK;
        lo_max = lo_max ? std::max(*lo_max, lo) : lo;
        hi_min = hi_min ? std::min(*hi_min, hi) : hi;
        lo_min = lo_min ? std::min(*lo_min, lo) : lo;
        hi_max = hi_max ? std::max(*hi_max, hi) : hi;
      }
      if (lo_max) {
        // Members without a common range: offer the span that some member can show.
        const bool disjoint = *lo_max > *hi_min;
        g.MinTemperatureK = disjoint ? lo_min : lo_max;
        g.MaxTemperatureK = disjoint ? hi_max : hi_min;
      }
    }
    std::vector<ToneOption> common = known.front()->tones;
    for (std::size_t i = 1; i < known.size(); ++i) {
      const std::vector<ToneOption>& theirs = known[i]->tones;
      for (std::size_t k = common.size(); k-- > 0;) {
        const ToneOption* match = FindTone(theirs, common[k].Id);
        if (match == nullptr) {
          common.erase(common.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (common[k].ColourAccurate && !match->ColourAccurate) {
          common[k].ColourAccurate = false;
        }
      }
    }
    g.ExplicitTones = std::make_shared<const std::vector<ToneOption>>(std::move(common));
  }
  // An equal result keeps the stored value, tone list and all, so that readers see no change.
  if (SameByValue(g, caps_)) return false;
  caps_ = std::move(g);
  tones_ = caps_.Tones();
  return true;
}

void LightGroupController::ShareCaps(Member& m) {
  Share& share = m.share;
  share.white = m.caps.HasWhite;
  share.tint = m.caps.HasTint;
  share.colour = m.caps.HasColour;
  share.rgbw = m.caps.HasRgbw;
}

void LightGroupController::ShareStateLocked(Member& m, const Values& values,
                                            const std::string* tone,
                                            const std::string* mode) const {
  Share& share = m.share;
  if (tone != nullptr) {
    if (tone != share.tone) {
      share.tone = tone;
      share.tone_mode = ModeIndexLocked(*tone);
    }
    share.mode = share.tone_mode;
  } else {
    share.mode = mode != nullptr ? ModeIndexLocked(*mode) : -1;
  }
  share.values = values;
}

void LightGroupController::DeriveStateLocked() const {
  util::Color colour{255, 255, 255, 255};
  std::optional<double> hue;
  RgbwLevels levels{};
  double brightness = 0, kelvin = 0, tint = 0;
  std::size_t count = 0, white_count = 0, tint_count = 0;
  bool on = false, colour_taken = false, rgbw_taken = false, any_ready = false,
       any_connecting = false;
  // The mode every member reports; an absent mode after a present one breaks the agreement.
  int uniform = -1;
  bool agreed = true;
  for (const Member& member : slots_) {
    const Share& m = member.share;
    if (!m.known) continue;
    const Values& v = m.values;
    ++count;
    on = on || v.on;
    brightness += v.brightness;
    if (m.white) {
      kelvin += v.kelvin;
      ++white_count;
    }
    if (m.tint) {
      tint += v.tint;
      ++tint_count;
    }
    if (m.colour && !colour_taken) {
      colour = v.colour;
      hue = v.has_hue ? std::optional(v.hue) : std::nullopt;
      colour_taken = true;
    }
    if (m.rgbw && !rgbw_taken) {
      levels = v.levels;
      rgbw_taken = true;
    }
    any_ready = any_ready || v.availability == LightAvailability::Ready;
    any_connecting = any_connecting || v.availability == LightAvailability::Connecting;
    if (agreed) {
      if (uniform < 0) {
        uniform = m.mode;
      } else if (m.mode != uniform) {
        agreed = false;
      }
    }
  }
  // Written field by field: a group's state has nothing else (no shape, size or saved power).
  state_.IsOn = on;
  state_.Brightness = Mean(brightness, count);
  state_.TemperatureK = Mean(kelvin, white_count);
  state_.Tint = Mean(tint, tint_count);
  state_.Colour = colour;
  state_.HueDegrees = hue;
  state_.Rgbw = levels;
  state_.Availability = any_ready        ? LightAvailability::Ready
                        : any_connecting ? LightAvailability::Connecting
                                         : LightAvailability::Unavailable;
  uniform_mode_ = agreed ? uniform : -1;
  DeriveModeLocked();
}

const ToneOption* LightGroupController::OfferedLocked(const std::string& tone_id) const {
  // The first tone, over the members in order and each member's tones in order, that matches.
  for (const Member& m : slots_) {
    if (!m.share.known) continue;
    if (const ToneOption* t = FindTone(m.tones, tone_id)) return t;
  }
  return nullptr;
}

void LightGroupController::DeriveModeLocked() const {
  std::string candidate;
  if (tone_selection_ && OfferedLocked(*tone_selection_) != nullptr) {
    candidate = *tone_selection_;
  } else if (uniform_mode_ >= 0) {
    candidate = modes_[static_cast<std::size_t>(uniform_mode_)];
  } else {
    candidate = "white";
  }
  if (tones_.empty() || FindTone(tones_, candidate) != nullptr) {
    state_.Mode = std::move(candidate);
    return;
  }
  if (const ToneOption* offered = OfferedLocked(candidate)) {
    for (const ToneOption& t : tones_) {
      if (t.Control == offered->Control) {
        state_.Mode = t.Id;
        return;
      }
    }
  }
  state_.Mode = tones_.front().Id;
}

void LightGroupController::DropStaleSelection() {
  if (applying_.load() > 0) return;
  std::lock_guard lock(mu_);
  if (tone_selection_ && uniform_mode_ >= 0 &&
      *tone_selection_ != modes_[static_cast<std::size_t>(uniform_mode_)]) {
    tone_selection_.reset();
    DeriveModeLocked();
  }
}

LightCapabilities LightGroupController::Capabilities() const {
  Refresh({});
  std::lock_guard lock(mu_);
  return caps_;
}

LightControlState LightGroupController::State() const {
  Refresh({});
  std::lock_guard lock(mu_);
  return state_;
}

std::optional<std::string> LightGroupController::ImpliedToneLocked(
    const LightIntent& intent) const {
  const int set = int(intent.TemperatureK.has_value()) + int(intent.Colour.has_value()) +
                  int(intent.Rgbw.has_value());
  if (set != 1) return std::nullopt;
  const ToneControl control = intent.Rgbw           ? ToneControl::Rgbw
                              : intent.TemperatureK ? ToneControl::Temperature
                                                    : ToneControl::Hue;
  if (tone_selection_) {
    const ToneOption* offered = OfferedLocked(*tone_selection_);
    if (offered != nullptr && offered->Control == control) return tone_selection_;
  }
  for (const Member& m : slots_) {
    if (!m.share.known) continue;
    for (const ToneOption& t : m.tones) {
      if (t.Control == control) return t.Id;
    }
  }
  return std::nullopt;
}

Task<ApplyResult> LightGroupController::ApplyAsync(LightIntent intent,
                                                   CancellationToken cancellation) {
  const auto self = weak_from_this().lock();
  Refresh({});
  const auto members = Snapshot();
  {
    std::lock_guard lock(mu_);
    std::optional<std::string> requested = intent.Mode ? intent.Mode : ImpliedToneLocked(intent);
    if (requested && OfferedLocked(*requested) != nullptr) {
      tone_selection_ = std::move(requested);
      DeriveModeLocked();
    }
  }
  // One task writes every member in member order: a member's apply stores its values and wakes
  // its writer without waiting on the device, so all members are written in one pass and none
  // needs a task of its own. The other members still run to their end when one fails.
  // Counted until the apply ends, also when its task is destroyed while a member waits.
  struct Applying {
    LightGroupController& group;
    bool ended = false;
    explicit Applying(LightGroupController& g) : group(g) { ++group.applying_; }
    ~Applying() {
      if (!ended) --group.applying_;
    }
    void End() {
      ended = true;
      group.EndApplying();
    }
  } applying(*this);
  // Only the members' adjustments are kept: the group's state is read from the members below, so
  // a light is not asked for its state in its result.
  std::vector<std::vector<IntentAdjustment>> member_adjustments(members->size());
  std::exception_ptr failure;
  for (std::size_t i = 0; i < members->size(); ++i) {
    try {
      ILightController& member = *(*members)[i];
      if (typeid(member) == typeid(LightController)) {
        member_adjustments[i] =
            co_await static_cast<LightController&>(member).ApplyForGroupAsync(intent, cancellation);
      } else {
        member_adjustments[i] = (co_await member.ApplyAsync(intent, cancellation)).Adjustments;
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) {
    applying.End();
    std::rethrow_exception(failure);
  }

  std::vector<IntentAdjustment> adjustments;
  for (std::size_t i = 0; i < member_adjustments.size(); ++i) {
    if (member_adjustments[i].empty()) continue;
    const std::string prefix = (*members)[i]->Name() + ": ";
    for (const IntentAdjustment& a : member_adjustments[i]) {
      adjustments.push_back({a.Property, prefix + a.Reason});
    }
  }
  // The state afterwards even when a member's announcement is still on its way; read before the
  // apply ends, so that the "State" its end raises finds the members read.
  RereadStates();
  applying.End();
  LightControlState after;
  {
    std::lock_guard lock(mu_);
    after = state_;
  }
  co_return ApplyResult{std::move(after), std::move(adjustments)};
}

}  // namespace lumora::core
