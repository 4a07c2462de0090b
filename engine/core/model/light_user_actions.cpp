#include "engine/core/model/light_user_actions.h"

#include <boost/core/demangle.hpp>
#include <set>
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

void Capture(const std::shared_ptr<ILightController>& controller, std::vector<Captured>& out,
             std::set<std::string, std::less<>>& seen, int depth) {
  if (!controller || depth > kMaxCaptureDepth) return;
  if (auto* group = dynamic_cast<IGroupController*>(controller.get())) {
    for (const auto& member : group->MemberControllers()) Capture(member, out, seen, depth + 1);
    return;
  }
  if (auto* mirror = dynamic_cast<IMirroringController*>(controller.get())) {
    Capture(mirror->LiveController(), out, seen, depth + 1);
    return;
  }
  auto light = std::dynamic_pointer_cast<LightController>(controller);
  if (!light || !light->Usage()) return;
  std::string id = light->Id();
  if (!seen.insert(id).second) return;  // the first capture wins
  out.push_back({std::move(id), light, light->State()});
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

template <class T>
Task<T> RunAsync(std::shared_ptr<ILightController> controller, LightIntent intent,
                 std::function<Task<T>()> run, bool continuous) {
  std::vector<Captured> captured;
  std::set<std::string, std::less<>> seen;
  Capture(controller, captured, seen, 0);
  T result = co_await run();
  const std::optional<std::string> control = LightUserActions::GestureControl(intent);
  for (const Captured& c : captured) {
    const LightUsageChange changes =
        LightUserActions::Changes(c.before, c.controller->State(), intent);
    const LightUsageChange counted = c.controller->Usage()->Record(
        c.id, changes, continuous,
        control ? std::optional<std::string_view>(*control) : std::nullopt);
    RecordSession(*c.controller->Light(), counted, intent);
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
  std::function<Task<ApplyResult>()> run = [controller, intent, cancellation] {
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
