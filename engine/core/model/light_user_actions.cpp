#include "engine/core/model/light_user_actions.h"

#include <algorithm>
#include <boost/core/demangle.hpp>
#include <functional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "engine/core/log/app_log.h"
#include "engine/core/model/i_light_error_reporter.h"
#include "engine/core/model/i_light_session_usage.h"
#include "engine/core/model/i_mirroring_controller.h"
#include "engine/core/model/light_controller.h"

namespace lumora::core {
namespace {

struct Captured {
  std::string id;
  std::shared_ptr<LightController> controller;
  LightControlState before;
};

// Groups inside groups are walked; the depth bound keeps a group that contains itself finite.
constexpr int kMaxCaptureDepth = 8;

// Collects the lights behind the controller in capture order, duplicates included; their states
// are read once the duplicates are gone.
void Collect(std::shared_ptr<ILightController> controller, std::vector<Captured>& out, int depth) {
  if (!controller || depth > kMaxCaptureDepth) return;
  // Most captures are of a light: its test comes first. LightController is final, so comparing
  // the type answers as a cast would, without walking the class hierarchy for every member.
  ILightController& any = *controller;
  if (typeid(any) == typeid(LightController)) {
    auto* light = static_cast<LightController*>(&any);
    if (light->Usage()) {
      out.push_back({light->Id(), std::shared_ptr<LightController>(std::move(controller), light),
                     {}});
    }
    return;
  }
  if (auto* group = dynamic_cast<IGroupController*>(controller.get())) {
    auto members = group->MemberControllers();
    out.reserve(out.size() + members.size());
    for (auto& member : members) Collect(std::move(member), out, depth + 1);
    return;
  }
  if (auto* mirror = dynamic_cast<IMirroringController*>(controller.get())) {
    Collect(mirror->LiveController(), out, depth + 1);
  }
}

// Only the fields Changes judges the intent on, the rest left at their defaults: a group write
// reads two of these per light instead of two whole states.
LightControlState ComparedState(const LightController& controller, const LightIntent& intent) {
  const ILight& light = *controller.Light();
  LightControlState s;
  if (intent.Power) s.IsOn = light.IsOn();
  if (intent.Brightness) s.Brightness = light.Brightness();
  if (intent.Mode || intent.TemperatureK || intent.Colour || intent.Tint || intent.Rgbw) {
    s.Mode = controller.Mode();
  }
  if (intent.TemperatureK) {
    if (const auto* white = dynamic_cast<const ITunableWhiteLight*>(&light)) {
      s.TemperatureK = white->Temperature();
    }
  }
  const auto* screen = intent.Colour || intent.Shape || intent.Size
                           ? dynamic_cast<const IScreenLight*>(&light)
                           : nullptr;
  if (intent.Colour) {
    s.Colour = light.Colour();
    if (screen != nullptr) s.HueDegrees = screen->HueDegrees();
  }
  if (intent.Tint) {
    if (const auto* tint = dynamic_cast<const ITintableWhiteLight*>(&light)) s.Tint = tint->Tint();
  }
  if (intent.Rgbw) {
    if (const auto* rgbw = dynamic_cast<const IRgbwLight*>(&light)) s.Rgbw = rgbw->Rgbw();
  }
  if (screen != nullptr) {
    if (intent.Shape) s.Shape = screen->SelectedShapeKey();
    if (intent.Size) s.Size = screen->SizeFraction() * 100;
  }
  return s;
}

std::vector<Captured> Capture(const std::shared_ptr<ILightController>& controller,
                              const LightIntent& intent) {
  std::vector<Captured> out;
  Collect(controller, out, 0);
  if (out.size() > 1) {
    // The first capture of an id wins: sorted by id, then by capture order, a repeat follows it.
    // Ids are ordered by their hash first, so a group's distinct ids are mostly told apart
    // without comparing their long common prefix.
    std::vector<std::size_t> order(out.size());
    std::vector<std::size_t> hashes(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      order[i] = i;
      hashes[i] = std::hash<std::string_view>{}(out[i].id);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (hashes[a] != hashes[b]) return hashes[a] < hashes[b];
      const int c = out[a].id.compare(out[b].id);
      return c < 0 || (c == 0 && a < b);
    });
    std::vector<bool> repeat(out.size(), false);
    bool any = false;
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (out[order[k]].id == out[order[k - 1]].id) repeat[order[k]] = any = true;
    }
    if (any) {
      std::size_t kept = 0;
      for (std::size_t i = 0; i < out.size(); ++i) {
        if (repeat[i]) continue;
        if (kept != i) out[kept] = std::move(out[i]);
        ++kept;
      }
      out.resize(kept);
    }
  }
  for (Captured& c : out) c.before = ComparedState(*c.controller, intent);
  return out;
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

// The controller and the intent are the awaiting caller's own: it awaits at once and outlives
// this task, and its frame and this one stay under the size Asio recycles instead of allocating.
template <class T>
Task<T> RunAsync(const std::shared_ptr<ILightController>& controller, const LightIntent& intent,
                 std::function<Task<T>()> run, bool continuous) {
  const std::vector<Captured> captured = Capture(controller, intent);
  T result = co_await run();
  const std::optional<std::string> control = LightUserActions::GestureControl(intent);
  const auto control_view = control ? std::optional<std::string_view>(*control) : std::nullopt;
  std::vector<LightUsageRecord> records(captured.size());
  for (std::size_t i = 0; i < captured.size(); ++i) {
    const Captured& c = captured[i];
    records[i] = {.light_id = c.id,
                  .changes = LightUserActions::Changes(
                      c.before, ComparedState(*c.controller, intent), intent)};
  }
  // A run of lights on one usage store is counted in one go: a group write's members at once.
  for (std::size_t i = 0; i < captured.size();) {
    LightUsage& usage = *captured[i].controller->Usage();
    std::size_t end = i + 1;
    while (end < captured.size() && captured[end].controller->Usage().get() == &usage) ++end;
    usage.RecordAll(std::span<LightUsageRecord>(records).subspan(i, end - i), continuous,
                    control_view);
    i = end;
  }
  for (std::size_t i = 0; i < captured.size(); ++i) {
    RecordSession(*captured[i].controller->Light(), records[i].counted, intent);
  }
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
  std::function<Task<ApplyResult>()> run = [&controller, &intent, &cancellation] {
    cancellation.ThrowIfCancellationRequested();
    return controller->ApplyAsync(intent, cancellation);
  };
  co_return co_await RunAsync<ApplyResult>(controller, intent, std::move(run), continuous);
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
  std::function<Task<bool>()> run = [change] { return RunChange(change); };
  co_await RunAsync<bool>(controller, intent, std::move(run), continuous);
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
  LightUsageChange changes = LightUsageChange::None;
  if (intent.Power && before.IsOn != after.IsOn) {
    changes |= after.IsOn ? LightUsageChange::PowerOn : LightUsageChange::PowerOff;
  }
  if (intent.Brightness && before.Brightness != after.Brightness) {
    changes |= LightUsageChange::Brightness;
  }
  const bool about_tone =
      intent.Mode || intent.TemperatureK || intent.Colour || intent.Tint || intent.Rgbw;
  if (about_tone && before.Mode != after.Mode) {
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

std::optional<std::string> LightUserActions::GestureControl(const LightIntent& intent) {
  if (intent.Brightness) return "Brightness";
  if (intent.TemperatureK) return "TemperatureK";
  if (intent.Colour) return "Colour";
  if (intent.Tint) return "Tint";
  if (intent.Rgbw) return "Rgbw";
  if (intent.Size) return "Size";
  return std::nullopt;
}

bool LightUserActions::IsColour(const LightIntent& intent) {
  return intent.Colour || intent.Rgbw || (intent.Mode && *intent.Mode != ToneIds::kWhite);
}

}  // namespace lumora::core
