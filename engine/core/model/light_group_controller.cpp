#include "engine/core/model/light_group_controller.h"

#include <algorithm>

#include "engine/core/model/argument_error.h"
#include "engine/base/runtime/when.h"

namespace lumora::core {
namespace {

using MemberList = std::vector<std::shared_ptr<ILightController>>;

const ToneOption* FindTone(const std::vector<ToneOption>& tones, const std::string& id) {
  for (const ToneOption& t : tones) {
    if (t.Id == id) return &t;
  }
  return nullptr;
}

// The first tone, over the members in order and each member's tones in order, that matches.
template <class Match>
std::optional<ToneOption> OfferedTone(const MemberList& members, Match match) {
  for (const auto& m : members) {
    for (const ToneOption& t : m->Capabilities().Tones()) {
      if (match(t)) return t;
    }
  }
  return std::nullopt;
}

std::optional<ToneOption> OfferedToneById(const MemberList& members, const std::string& id) {
  return OfferedTone(members, [&](const ToneOption& t) { return t.Id == id; });
}

std::optional<ToneOption> OfferedToneByControl(const MemberList& members, ToneControl control) {
  return OfferedTone(members, [&](const ToneOption& t) { return t.Control == control; });
}

// The mode every member reports; an absent mode after a present one breaks the agreement.
std::optional<std::string> UniformMemberMode(const MemberList& members) {
  std::optional<std::string> kept;
  for (const auto& m : members) {
    std::optional<std::string> mode = m->State().Mode;
    if (!kept) {
      kept = std::move(mode);
    } else if (mode != kept) {
      return std::nullopt;
    }
  }
  return kept;
}

double Mean(double sum, int count) { return count == 0 ? 0 : sum / count; }

}  // namespace

LightGroupController::LightGroupController(std::string id, std::string name,
                                           UiDispatcher dispatcher)
    : id_(std::move(id)),
      dispatcher_(std::move(dispatcher)),
      name_(std::move(name)),
      members_(std::make_shared<const Members>()) {}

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
  // Ids are looked up in the subscription list: no member is called under the lock.
  for (const auto& [id, subscription] : member_subscriptions_) {
    if (id == member_id) return false;
  }
  auto next = std::make_shared<Members>(*members_);
  next->push_back(member);
  members_ = std::move(next);
  std::weak_ptr<LightGroupController> weak = weak_from_this();
  member_subscriptions_.emplace_back(
      member_id, member->PropertyChanged().Subscribe([weak](const std::string& property) {
        if (auto self = weak.lock()) self->OnMemberChanged(property);
      }));
  return true;
}

bool LightGroupController::Detach(const std::string& light_id) {
  Subscription dropped;
  std::lock_guard lock(mu_);
  // The subscription list runs parallel to the member array.
  auto sub = std::find_if(member_subscriptions_.begin(), member_subscriptions_.end(),
                          [&](const auto& s) { return s.first == light_id; });
  if (sub == member_subscriptions_.end()) return false;
  const auto index = sub - member_subscriptions_.begin();
  auto next = std::make_shared<Members>(*members_);
  next->erase(next->begin() + index);
  members_ = std::move(next);
  dropped = std::move(sub->second);
  member_subscriptions_.erase(sub);
  return true;
}

void LightGroupController::DetachAll() {
  std::vector<std::pair<std::string, Subscription>> dropped;
  std::lock_guard lock(mu_);
  dropped.swap(member_subscriptions_);
  members_ = std::make_shared<const Members>();
}

void LightGroupController::Raise(const char* property) {
  // A dispatched notification keeps a shared controller alive until it has run.
  if (auto self = weak_from_this().lock()) {
    UiNotify::Raise(dispatcher_, [self, property] { self->property_changed_.Raise(property); });
  } else {
    UiNotify::Raise(dispatcher_, [this, property] { property_changed_.Raise(property); });
  }
}

void LightGroupController::OnMemberChanged(const std::string& property) {
  if (property.empty() || property == "State") {
    DropStaleSelection();
    Raise("State");
  } else if (property == "Capabilities") {
    Raise("Capabilities");
  }
}

void LightGroupController::RaiseAggregateChanged() {
  DropStaleSelection();
  Raise("Members");
  Raise("Capabilities");
  Raise("State");
}

void LightGroupController::DropStaleSelection() {
  if (applying_.load() > 0) return;
  if (!ToneSelection()) return;
  // Members are read outside the lock: their state reads call the lights.
  const std::optional<std::string> uniform = UniformMemberMode(*Snapshot());
  if (!uniform) return;
  std::lock_guard lock(mu_);
  if (tone_selection_ && *tone_selection_ != *uniform) tone_selection_.reset();
}

LightCapabilities LightGroupController::Capabilities() const {
  const auto members = Snapshot();
  LightCapabilities g;
  if (members->empty()) return g;
  std::vector<LightCapabilities> caps;
  caps.reserve(members->size());
  for (const auto& m : *members) caps.push_back(m->Capabilities());
  const auto all = [&](auto pred) { return std::all_of(caps.begin(), caps.end(), pred); };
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
    for (const auto& c : caps) {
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
  std::vector<ToneOption> common = caps.front().Tones();
  for (std::size_t i = 1; i < caps.size(); ++i) {
    const std::vector<ToneOption> theirs = caps[i].Tones();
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
  return g;
}

std::optional<std::string> LightGroupController::ReportedMode(
    const Members& members, const LightCapabilities& group_caps) const {
  std::optional<std::string> selection = ToneSelection();
  std::string candidate;
  if (selection && OfferedToneById(members, *selection)) {
    candidate = *selection;
  } else if (auto uniform = UniformMemberMode(members)) {
    candidate = *uniform;
  } else {
    candidate = "white";
  }
  const std::vector<ToneOption> tones = group_caps.Tones();
  if (tones.empty()) return candidate;
  if (FindTone(tones, candidate) != nullptr) return candidate;
  if (auto offered = OfferedToneById(members, candidate)) {
    for (const ToneOption& t : tones) {
      if (t.Control == offered->Control) return t.Id;
    }
  }
  return tones.front().Id;
}

LightControlState LightGroupController::State() const {
  const auto members = Snapshot();
  LightControlState s;
  s.Colour = util::Color{255, 255, 255, 255};
  double brightness = 0, kelvin = 0, tint = 0;
  int white_count = 0, tint_count = 0;
  bool colour_taken = false, rgbw_taken = false, any_ready = false, any_connecting = false;
  for (const auto& m : *members) {
    const LightCapabilities caps = m->Capabilities();
    const LightControlState ms = m->State();
    s.IsOn = s.IsOn || ms.IsOn;
    brightness += ms.Brightness;
    if (caps.HasWhite) {
      kelvin += ms.TemperatureK;
      ++white_count;
    }
    if (caps.HasTint) {
      tint += ms.Tint;
      ++tint_count;
    }
    if (caps.HasColour && !colour_taken) {
      s.Colour = ms.Colour;
      s.HueDegrees = ms.HueDegrees;
      colour_taken = true;
    }
    if (caps.HasRgbw && !rgbw_taken) {
      s.Rgbw = ms.Rgbw;
      rgbw_taken = true;
    }
    any_ready = any_ready || ms.Availability == LightAvailability::Ready;
    any_connecting = any_connecting || ms.Availability == LightAvailability::Connecting;
  }
  s.Brightness = Mean(brightness, static_cast<int>(members->size()));
  s.TemperatureK = Mean(kelvin, white_count);
  s.Tint = Mean(tint, tint_count);
  s.Availability = any_ready        ? LightAvailability::Ready
                   : any_connecting ? LightAvailability::Connecting
                                    : LightAvailability::Unavailable;
  s.Mode = ReportedMode(*members, Capabilities());
  return s;
}

std::optional<std::string> LightGroupController::ImpliedTone(const Members& members,
                                                             const LightIntent& intent) const {
  const int set = int(intent.TemperatureK.has_value()) + int(intent.Colour.has_value()) +
                  int(intent.Rgbw.has_value());
  if (set != 1) return std::nullopt;
  const ToneControl control = intent.Rgbw           ? ToneControl::Rgbw
                              : intent.TemperatureK ? ToneControl::Temperature
                                                    : ToneControl::Hue;
  if (auto selection = ToneSelection()) {
    auto offered = OfferedToneById(members, *selection);
    if (offered && offered->Control == control) return selection;
  }
  if (auto offered = OfferedToneByControl(members, control)) return offered->Id;
  return std::nullopt;
}

Task<ApplyResult> LightGroupController::ApplyAsync(LightIntent intent,
                                                   CancellationToken cancellation) {
  const auto self = weak_from_this().lock();
  const auto members = Snapshot();
  std::optional<std::string> requested = intent.Mode ? intent.Mode : ImpliedTone(*members, intent);
  if (requested && OfferedToneById(*members, *requested)) {
    std::lock_guard lock(mu_);
    tone_selection_ = std::move(requested);
  }
  struct Applying {
    std::atomic<int>& count;
    explicit Applying(std::atomic<int>& c) : count(c) { ++count; }
    ~Applying() { --count; }
  } applying(applying_);

  std::vector<Task<ApplyResult>> applies;
  applies.reserve(members->size());
  for (const auto& m : *members) applies.push_back(m->ApplyAsync(intent, cancellation));
  const std::vector<ApplyResult> results = co_await WhenAll(std::move(applies));

  std::vector<IntentAdjustment> adjustments;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const std::string prefix = (*members)[i]->Name() + ": ";
    for (const IntentAdjustment& a : results[i].Adjustments) {
      adjustments.push_back({a.Property, prefix + a.Reason});
    }
  }
  co_return ApplyResult{State(), std::move(adjustments)};
}

}  // namespace lumora::core
