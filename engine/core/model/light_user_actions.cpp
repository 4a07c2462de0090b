#include "engine/core/model/light_user_actions.h"

#include <algorithm>
#include <array>
#include <boost/core/demangle.hpp>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/i_mirroring_controller.h"
#include "engine/core/model/light_controller.h"
#include "engine/core/model/light_group_controller.h"

namespace lumora::core {
namespace {

// The light's optional interfaces that the intent is read through, cast once for both readings.
struct Probe {
  const ITunableWhiteLight* white = nullptr;
  const ITintableWhiteLight* tint = nullptr;
  const IRgbwLight* rgbw = nullptr;
  const IScreenLight* screen = nullptr;
};

// The fields of a light's state that Changes judges: those a group keeps of it, its tone as a
// reference where it is one (kept alive by the controller), with the shape and size.
struct Compared : LightController::ShareReading {
  std::optional<double> Size{};
  std::optional<std::string> Shape{};
};

const std::string* ModeOf(const Compared& s) {
  return s.Tone ? s.Tone : s.Mode ? &*s.Mode : nullptr;
}
const std::string* ModeOf(const LightControlState& s) { return s.Mode ? &*s.Mode : nullptr; }

template <class State>
bool SameMode(const State& a, const State& b) {
  const std::string* x = ModeOf(a);
  const std::string* y = ModeOf(b);
  if (x == y) return true;
  return x != nullptr && y != nullptr && *x == *y;
}

// One light behind the controller. Its id (the controller's own) is hashed once, to tell repeats
// apart and to find its counters. The controller lives as long as the capture's owners. The
// before-state of a change about power and brightness only, most writes, is kept here; any other
// change keeps its whole reading apart, so a group's capture stays a few cache lines.
struct Captured {
  explicit Captured(const LightController& light_controller)
      : controller(&light_controller), hash(LightUsage::HashId(light_controller.IdRef())) {}

  const LightController* controller;
  std::size_t hash;
  double brightness = 0;
  bool is_on = false;
};

// The before-state of a change about more than power and brightness, with the light's interfaces.
struct Detail {
  Compared before;
  Probe probe;
};

// The lights behind a controller, and what keeps them alive until their changes are recorded:
// a group's member list is held whole, not a count on every member. `detail` has one entry per
// light, or is null for a change judged on the inline fields; a pointer keeps the awaiting frame
// under the size Asio recycles.
struct Capture {
  std::vector<Captured> lights;
  std::vector<std::shared_ptr<const void>> owners;
  std::unique_ptr<Detail[]> detail;
};

// Groups inside groups are walked; the depth bound keeps a group that contains itself finite.
constexpr int kMaxCaptureDepth = 8;

// Collects the lights behind the controller in capture order, duplicates included; their states
// are read once the duplicates are gone. The controller is kept alive by the caller or by an
// owner already in `out`.
void Collect(const std::shared_ptr<ILightController>& controller, Capture& out, int depth) {
  if (!controller || depth > kMaxCaptureDepth) return;
  // Most captures are of a light: its test comes first. Both controllers are final, so comparing
  // the type answers as a cast would, without walking the class hierarchy for every member.
  ILightController& any = *controller;
  if (typeid(any) == typeid(LightController)) {
    const auto& light = static_cast<const LightController&>(any);
    if (light.Usage()) out.lights.emplace_back(light);
    return;
  }
  std::shared_ptr<const LightGroupController::Members> members;
  if (typeid(any) == typeid(LightGroupController)) {
    members = static_cast<const LightGroupController&>(any).SharedMembers();
  } else if (auto* group = dynamic_cast<IGroupController*>(controller.get())) {
    members = std::make_shared<const LightGroupController::Members>(group->MemberControllers());
  }
  if (members) {
    out.lights.reserve(out.lights.size() + members->size());
    for (const auto& member : *members) Collect(member, out, depth + 1);
    out.owners.push_back(std::move(members));
    return;
  }
  if (auto* mirror = dynamic_cast<IMirroringController*>(controller.get())) {
    auto live = mirror->LiveController();
    Collect(live, out, depth + 1);
    out.owners.push_back(std::move(live));
  }
}

// Keeps the first capture of each id, in capture order. Ids are looked up in an open-addressed
// table of the kept entries' places, by hash first: a group's ids share a long prefix.
void DropRepeats(std::vector<Captured>& out) {
  if (out.size() < 2) return;
  std::size_t slots = 4;
  while (slots < 2 * out.size()) slots <<= 1;
  constexpr std::uint32_t kFree = std::numeric_limits<std::uint32_t>::max();
  std::array<std::uint32_t, 256> local;  // a group of up to 128 lights needs no allocation
  std::vector<std::uint32_t> large;
  std::uint32_t* table = local.data();
  if (slots > local.size()) {
    large.resize(slots);
    table = large.data();
  }
  std::fill_n(table, slots, kFree);
  const std::size_t mask = slots - 1;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Captured& c = out[i];
    std::size_t slot = c.hash & mask;
    bool repeat = false;
    for (; table[slot] != kFree; slot = (slot + 1) & mask) {
      const Captured& seen = out[table[slot]];
      if (seen.hash == c.hash && seen.controller->IdRef() == c.controller->IdRef()) {
        repeat = true;
        break;
      }
    }
    if (repeat) continue;
    // Kept entries only move forward to places already passed, so the table stays true.
    table[slot] = static_cast<std::uint32_t>(kept);
    if (kept != i) out[kept] = std::move(out[i]);
    ++kept;
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
}

bool AboutTone(const LightIntent& intent) {
  return intent.Mode || intent.TemperatureK || intent.Colour || intent.Tint || intent.Rgbw;
}

// About power and brightness only: judged on the two fields a capture keeps inline.
bool IsBrief(const LightIntent& intent) {
  return !AboutTone(intent) && !intent.Shape && !intent.Size;
}

constexpr Probe kNoProbe{};

Probe ProbeFor(const ILight& light, const LightIntent& intent) {
  Probe p;
  if (intent.TemperatureK) p.white = dynamic_cast<const ITunableWhiteLight*>(&light);
  if (intent.Tint) p.tint = dynamic_cast<const ITintableWhiteLight*>(&light);
  if (intent.Rgbw) p.rgbw = dynamic_cast<const IRgbwLight*>(&light);
  if (intent.Colour || intent.Shape || intent.Size) {
    p.screen = dynamic_cast<const IScreenLight*>(&light);
  }
  return p;
}

// Reads only the fields Changes judges the intent on, but each of them always (a default where
// the light lacks the interface), so that one state can be read into again for the next light.
void ReadCompared(const Captured& c, const Probe& p, const LightIntent& intent, Compared& s) {
  const ILight& light = *c.controller->Light();
  if (intent.Power) s.IsOn = light.IsOn();
  if (intent.Brightness) s.Brightness = light.Brightness();
  if (AboutTone(intent)) s.Tone = c.controller->ModeRef(s.Mode);
  if (intent.TemperatureK) s.TemperatureK = p.white != nullptr ? p.white->Temperature() : 0;
  if (intent.Colour) {
    s.Colour = light.Colour();
    s.HueDegrees = p.screen != nullptr ? std::optional(p.screen->HueDegrees()) : std::nullopt;
  }
  if (intent.Tint) s.Tint = p.tint != nullptr ? p.tint->Tint() : 0;
  if (intent.Rgbw) s.Rgbw = p.rgbw != nullptr ? p.rgbw->Rgbw() : RgbwLevels{};
  if (intent.Shape) {
    s.Shape = p.screen != nullptr ? p.screen->SelectedShapeKey() : std::nullopt;
  }
  if (intent.Size) {
    s.Size = p.screen != nullptr ? std::optional(p.screen->SizeFraction() * 100) : std::nullopt;
  }
}

Capture CaptureFor(const std::shared_ptr<ILightController>& controller, const LightIntent& intent) {
  Capture out;
  Collect(controller, out, 0);
  DropRepeats(out.lights);
  if (IsBrief(intent)) {
    Compared s;
    for (Captured& c : out.lights) {
      ReadCompared(c, kNoProbe, intent, s);
      c.is_on = s.IsOn;
      c.brightness = s.Brightness;
    }
    return out;
  }
  out.detail = std::make_unique<Detail[]>(out.lights.size());
  for (std::size_t i = 0; i < out.lights.size(); ++i) {
    Detail& d = out.detail[i];
    d.probe = ProbeFor(*out.lights[i].controller->Light(), intent);
    ReadCompared(out.lights[i], d.probe, intent, d.before);
  }
  return out;
}

std::optional<std::string_view> ControlName(const LightIntent& intent) {
  if (intent.Brightness) return "Brightness";
  if (intent.TemperatureK) return "TemperatureK";
  if (intent.Colour) return "Colour";
  if (intent.Tint) return "Tint";
  if (intent.Rgbw) return "Rgbw";
  if (intent.Size) return "Size";
  return std::nullopt;
}

void RecordSession(const ILight& light, LightUsageChange counted, const LightIntent& intent) {
  if (!Any(counted)) return;
  const auto session = ILightSessionUsage::Slot().Current();
  if (!session) return;
  if (const auto through = LightChangeContext::ThroughControl()) {
    session->Record(light, *through);
    return;
  }
  if (Any(counted & (LightUsageChange::PowerOn | LightUsageChange::PowerOff))) {
    session->Record(light, LightControl::Power);
  }
  if (Any(counted & LightUsageChange::Brightness)) {
    session->Record(light, LightControl::Brightness);
  }
  if (Any(counted & LightUsageChange::Colour)) {
    session->Record(light, LightUserActions::IsColour(intent) ? LightControl::Colour
                                                              : LightControl::Temperature);
  }
  if (Any(counted & LightUsageChange::Settings)) session->Record(light, LightControl::Settings);
}

// Changes, for a whole state or the fields a capture keeps.
template <class State>
LightUsageChange ChangesOf(const State& before, const State& after, const LightIntent& intent) {
  LightUsageChange changes = LightUsageChange::None;
  if (intent.Power && before.IsOn != after.IsOn) {
    changes |= after.IsOn ? LightUsageChange::PowerOn : LightUsageChange::PowerOff;
  }
  if (intent.Brightness && before.Brightness != after.Brightness) {
    changes |= LightUsageChange::Brightness;
  }
  if (AboutTone(intent) && !SameMode(before, after)) {
    changes |= LightUsageChange::Colour;
  } else if ((intent.TemperatureK && before.TemperatureK != after.TemperatureK) ||
             (intent.Colour &&
              (before.Colour != after.Colour || before.HueDegrees != after.HueDegrees)) ||
             (intent.Tint && before.Tint != after.Tint) ||
             (intent.Rgbw && !(before.Rgbw == after.Rgbw))) {
    changes |= LightUsageChange::Colour;
  }
  if ((intent.Shape && before.Shape != after.Shape) || (intent.Size && before.Size != after.Size)) {
    changes |= LightUsageChange::Settings;
  }
  return changes;
}

// Judges each light on what it shows now against what it showed before, and records what
// changed.
void RecordChanges(const Capture& capture, const LightIntent& intent, bool continuous) {
  const std::vector<Captured>& captured = capture.lights;
  std::vector<LightUsageRecord> records(captured.size());
  Compared brief_before;
  Compared after;
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const Captured& c = captured[i];
    const Compared* before = &brief_before;
    if (!capture.detail) {
      brief_before.IsOn = c.is_on;
      brief_before.Brightness = c.brightness;
      ReadCompared(c, kNoProbe, intent, after);
    } else {
      before = &capture.detail[i].before;
      ReadCompared(c, capture.detail[i].probe, intent, after);
    }
    records[i] = {.light_id = c.controller->IdRef(),
                  .changes = ChangesOf(*before, after, intent),
                  .id_hash = c.hash};
  }
  // A run of lights on one usage store is counted in one go: a group write's members at once.
  const std::optional<std::string_view> control = ControlName(intent);
  for (std::size_t i = 0; i < captured.size();) {
    LightUsage& usage = *captured[i].controller->Usage();
    std::size_t end = i + 1;
    while (end < captured.size() && captured[end].controller->Usage().get() == &usage) ++end;
    usage.RecordAll(std::span<LightUsageRecord>(records).subspan(i, end - i), continuous, control);
    i = end;
  }
  for (std::size_t i = 0; i < captured.size(); ++i) {
    RecordSession(*captured[i].controller->Light(), records[i].counted, intent);
  }
}

// The controller and the intent are the awaiting caller's own: it awaits at once and outlives
// this task, and its frame and this one stay under the size Asio recycles instead of allocating.
// `run` is the caller's lambda itself, not a std::function that would allocate for its captures.
template <class T, class Run>
Task<T> RunAsync(const std::shared_ptr<ILightController>& controller, const LightIntent& intent,
                 Run run, bool continuous) {
  const Capture captured = CaptureFor(controller, intent);
  T result = co_await run();
  RecordChanges(captured, intent, continuous);
  co_return result;
}

// The error's type and message: "std::runtime_error: link down".
std::string DescribeError(const std::exception_ptr& error) {
  if (!error) return "unknown error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return boost::core::demangle(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "a non-standard exception";
  }
}

void WriteFault(const std::exception_ptr& error, std::string_view id, std::string_view operation) {
  std::string text(operation);
  text += " failed for ";
  text += id;
  text += ": ";
  text += DescribeError(error);
  AppLog::Error("lights", text);
}

}  // namespace

Task<ApplyResult> LightUserActions::ApplyAsync(std::shared_ptr<ILightController> controller,
                                               LightIntent intent, bool continuous,
                                               CancellationToken cancellation) {
  // Runs inside the awaited RunAsync, while this frame still holds what it refers to.
  auto run = [&controller, &intent, &cancellation] {
    cancellation.ThrowIfCancellationRequested();
    return controller->ApplyAsync(intent, cancellation);
  };
  co_return co_await RunAsync<ApplyResult>(controller, intent, run, continuous);
}

namespace {

Task<bool> RunChange(std::function<Task<void>()> change) {
  co_await change();
  co_return true;
}

}  // namespace

Task<void> LightUserActions::ChangeAsync(std::shared_ptr<ILightController> controller,
                                         LightIntent intent, std::function<Task<void>()> change,
                                         bool continuous) {
  if (!controller) {
    co_await change();
    co_return;
  }
  auto run = [&change] { return RunChange(change); };
  co_await RunAsync<bool>(controller, intent, run, continuous);
}

void LightUserActions::ReportFault(std::exception_ptr error, const ILightController& controller,
                                   std::string_view operation) {
  WriteFault(error, controller.Id(), operation);
  if (auto reporter = ILightErrorReporter::Slot().Current()) {
    const auto* light_controller = dynamic_cast<const LightController*>(&controller);
    reporter->CaptureLightException(
        error, light_controller != nullptr ? light_controller->Light().get() : nullptr, operation);
  }
}

void LightUserActions::ReportFault(std::exception_ptr error, const ILight& light,
                                   std::string_view operation) {
  WriteFault(error, light.Id(), operation);
  if (auto reporter = ILightErrorReporter::Slot().Current()) {
    reporter->CaptureLightException(error, &light, operation);
  }
}

LightUsageChange LightUserActions::Changes(const LightControlState& before,
                                           const LightControlState& after,
                                           const LightIntent& intent) {
  return ChangesOf(before, after, intent);
}

std::optional<std::string> LightUserActions::GestureControl(const LightIntent& intent) {
  if (const auto name = ControlName(intent)) return std::string(*name);
  return std::nullopt;
}

bool LightUserActions::IsColour(const LightIntent& intent) {
  return intent.Colour || intent.Rgbw || (intent.Mode && *intent.Mode != ToneIds::kWhite);
}

}  // namespace lumora::core
