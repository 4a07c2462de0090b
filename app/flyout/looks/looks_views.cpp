/*
 * Turns the store's snapshot and camera status into plain values for QML, and turns button presses
 * into store calls. The free functions compute from their arguments; the LooksViews methods check
 * the store pointer, convert QML's step number with LooksStepFrom and flatten the results into
 * maps, an empty map meaning no store or an unknown step. Nothing is cached between calls, so QML
 * has to ask again after a change. LooksFooterOf is used twice, by footer for what is shown and by
 * primary for what a press does, which keeps title and action together.
 */
#include "app/flyout/looks/looks_views.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>

namespace lumora::app {
namespace {

// The classic flyout's height budget for the lighting step's picture.
constexpr double kLightingBudget = 403;
// Stands in for the aspect while the camera gives none that can be used.
constexpr double kWide = 16.0 / 9.0;

std::optional<double> CameraAspect(const LooksLightingStore& store) {
  if (store.state().source != QStringLiteral("Camera")) return std::nullopt;
  return store.cameraStatus().frameAspect;
}

// An empty optional becomes an invalid QVariant, which QML reads as undefined, so a missing size
// differs from a size of 0.
QVariant Maybe(std::optional<double> v) { return v ? QVariant(*v) : QVariant(); }

}  // namespace

// The width is worked out first and the height divided from it, so the aspect holds even where the
// width is capped.
LooksPreviewSize LooksPreviewSizeOf(LooksStep step, const QString& source,
                                    std::optional<double> aspect) {
  if (source != QStringLiteral("Camera")) aspect.reset();
  // Written as a negated test so that NaN is dropped too; what is left can be divided by.
  if (aspect && !(*aspect > 0)) aspect.reset();
  switch (step) {
    case LooksStep::welcome:
      return {std::nullopt, 0.0};
    case LooksStep::lighting: {
      if (!aspect) return {};
      // The height budget applies until the width would pass 418: a 3:4 picture gets 302.25 by
      // 403, while 4:3 would want 537.3 and is cut to 418 by 313.5.
      const double width = std::min(kLightingBudget * *aspect, 418.0);
      return {width, width / *aspect};
    }
    case LooksStep::lights:
    case LooksStep::getReady:
    case LooksStep::measuring: {
      const double base = step == LooksStep::lights ? 120 : 418;
      const double a = aspect.value_or(kWide);
      // The height limit is that of a 16:9 picture at the base width. With base 120 it is 67.5, so
      // a 4:3 camera gets 90 by 67.5; anything wider than 16:9 stays 120 wide and gets lower.
      const double width = std::min(base * 9 / 16 * a, base);
      return {width, width / a};
    }
  }
  return {};
}

QString LooksStepHeader::accessibleName() const {
  const QString title = current < titles.size() ? titles.at(current) : QString();
  return QStringLiteral("Step %1 of %2, %3").arg(current + 1).arg(titles.size()).arg(title);
}

// add fills steps and titles together, so one index serves both. Without a profile or lights,
// getReady is index 1, read as step 2 of 3; with a profile Welcome drops out and it is step 1 of
// 2.
LooksStepHeader LooksStepHeaderOf(LooksStep step, bool hasProfile, bool showsLights) {
  LooksStepHeader header;
  auto add = [&](LooksStep s, const char* title) {
    header.steps << s;
    header.titles << QString::fromUtf8(title);
  };
  if (!hasProfile) add(LooksStep::welcome, "Welcome");
  add(LooksStep::getReady, "Get ready");
  // The current step is let in even if showsLights is false, so that indexOf below finds it.
  if (showsLights || step == LooksStep::lights) add(LooksStep::lights, "Lights");
  add(LooksStep::measuring, "Measure");
  // A step without an entry, such as lighting, gives -1 and is shown as the first one.
  header.current = std::max<int>(0, static_cast<int>(header.steps.indexOf(step)));
  return header;
}

// While measuring, the store's measuringFromLights decides instead of the snapshot's flag, so a
// change of that flag cannot alter the step count midway.
bool LooksShowsLights(const LooksLightingStore& store) {
  const auto step = store.looksStep();
  if (step == LooksStep::lights) return true;
  if (step == LooksStep::measuring) return store.measuringFromLights();
  return store.state().shouldChooseMeasurementLights;
}

LooksFooterState LooksFooterOf(LooksStep step, const LightingSnapshot& snapshot,
                               const LooksCameraStatus& camera) {
  LooksFooterState f;
  const QString problem = LooksCameraStatus::textOf(camera.problem);
  const bool hasProblem = !problem.isEmpty();
  // Picks the button's title here and its action in primary: move on a step, or start measuring.
  f.nextStep = step == LooksStep::welcome ||
               (step == LooksStep::getReady && snapshot.shouldChooseMeasurementLights);
  // With the camera as source, both a live picture and a ready sampler are needed; a sampler state
  // not yet known counts as not ready.
  const bool cameraReady = snapshot.source != QStringLiteral("Camera") ||
                           step == LooksStep::welcome ||
                           (camera.live && snapshot.cameraSamplerReady.value_or(false));
  switch (step) {
    case LooksStep::getReady:
      // A problem takes the place of the step's texts.
      if (hasProblem) break;
      if (!snapshot.status.isEmpty()) f.lines << snapshot.status;
      // The plan is shown where measuring starts; with the lights step still ahead, it waits for
      // that step's footer.
      if (!f.nextStep) f.lines << snapshot.measurementPlanText;
      break;
    case LooksStep::lights:
      if (!hasProblem) f.lines << snapshot.measurementPlanText;
      break;
    case LooksStep::measuring:
      f.showsProgress = true;
      break;
    case LooksStep::welcome:
    case LooksStep::lighting:
      break;
  }
  const bool setUp =
      step == LooksStep::welcome || step == LooksStep::getReady || step == LooksStep::lights;
  // Measuring and lighting keep the defaults for all that follows: no problem text and no buttons.
  if (!setUp) return f;
  if (hasProblem) {
    f.problem = problem;
    f.showsSettings = camera.problem == LooksCameraStatus::Problem::denied;
  }
  f.showsButtons = true;
  // With a profile, back from getReady leads to lighting, so it is withheld while that profile
  // needs a measurement. Without one it leads to welcome.
  f.showsBack = step == LooksStep::lights ||
                (step == LooksStep::getReady &&
                 !(snapshot.hasProfile && snapshot.needsMeasurement));
  f.backEnabled = !snapshot.isBusy;
  f.primaryTitle = f.nextStep ? QStringLiteral("Next") : QStringLiteral("Start measuring");
  // Only starting a measurement depends on the camera; going on to the lights step just needs the
  // snapshot not to be busy.
  f.primaryEnabled =
      step == LooksStep::welcome || (!snapshot.isBusy && (f.nextStep || cameraReady));
  return f;
}

double LooksChooseAllValue(std::optional<bool> included) {
  return included.value_or(false) ? 0 : 1;
}

// The picture's name cannot be built from the id: ring-light-eyes maps to LooksCoolContrast.
QString LookImageName(const QString& id) {
  static const QHash<QString, QString> names{
      {QStringLiteral("daylight"), QStringLiteral("LooksDaylight")},
      {QStringLiteral("softbox"), QStringLiteral("LooksSoftbox")},
      {QStringLiteral("ring-light-eyes"), QStringLiteral("LooksCoolContrast")},
      {QStringLiteral("chroma"), QStringLiteral("LooksChroma")},
      {QStringLiteral("battle-ready"), QStringLiteral("LooksBattleReady")},
      {QStringLiteral("sunset"), QStringLiteral("LooksSunset")},
      {QStringLiteral("moonlight"), QStringLiteral("LooksMoonlight")},
  };
  return names.value(id);
}

QString LooksDecimalText(double value) {
  QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
  // 412.5 has its point already, and an exponent form such as 1e+20 is left alone. The finite test
  // keeps inf and nan from gaining a fraction.
  if (std::isfinite(value) && !text.contains('.') && !text.contains('e')) text += QStringLiteral(".0");
  return text;
}

void LooksReportSize(const LooksLightingStore& store, double width, double height) {
  // A word carries one text and one number, so the width travels as text and the height as the
  // number.
  store.sendWord(QStringLiteral("flyoutSize"), LooksDecimalText(width), height);
}

QString LooksNoteSymbol(int position) {
  static const QStringList symbols{
      QStringLiteral("person.crop.rectangle"), QStringLiteral("lightbulb.max"),
      QStringLiteral("arrow.left.and.right"), QStringLiteral("sun.max")};
  return position >= 0 && position < symbols.size() ? symbols.at(position)
                                                    : QStringLiteral("info.circle");
}

QVariantMap LooksViews::previewSize(LooksLightingStore* store, int step) const {
  const auto s = LooksStepFrom(step);
  if (store == nullptr || !s) return {};
  const LooksPreviewSize size = LooksPreviewSizeOf(*s, store->state().source, CameraAspect(*store));
  return {{QStringLiteral("width"), Maybe(size.width)},
          {QStringLiteral("height"), Maybe(size.height)}};
}

QVariantMap LooksViews::steps(LooksLightingStore* store, int step) const {
  const auto s = LooksStepFrom(step);
  if (store == nullptr || !s) return {};
  const LooksStepHeader header =
      LooksStepHeaderOf(*s, store->state().hasProfile, LooksShowsLights(*store));
  return {{QStringLiteral("titles"), header.titles},
          {QStringLiteral("current"), header.current},
          {QStringLiteral("accessibleName"), header.accessibleName()}};
}

// nextStep is the one field not handed to QML; primary works it out again.
QVariantMap LooksViews::footer(LooksLightingStore* store, int step) const {
  const auto s = LooksStepFrom(step);
  if (store == nullptr || !s) return {};
  const LooksFooterState f = LooksFooterOf(*s, store->state(), store->cameraStatus());
  return {{QStringLiteral("lines"), f.lines},
          {QStringLiteral("showsProgress"), f.showsProgress},
          {QStringLiteral("problem"), f.problem},
          {QStringLiteral("showsSettings"), f.showsSettings},
          {QStringLiteral("showsButtons"), f.showsButtons},
          {QStringLiteral("showsBack"), f.showsBack},
          {QStringLiteral("backEnabled"), f.backEnabled},
          {QStringLiteral("primaryTitle"), f.primaryTitle},
          {QStringLiteral("primaryEnabled"), f.primaryEnabled}};
}

void LooksViews::back(LooksLightingStore* store, int step) const {
  if (store == nullptr) return;
  if (step == static_cast<int>(LooksStep::lights)) {
    store->showLooksStep(LooksStep::getReady);
  } else if (step == static_cast<int>(LooksStep::getReady)) {
    store->showLooksStep(store->state().hasProfile ? LooksStep::lighting : LooksStep::welcome);
  }
}

void LooksViews::primary(LooksLightingStore* store, int step) const {
  const auto s = LooksStepFrom(step);
  if (store == nullptr || !s) return;
  const LooksFooterState f = LooksFooterOf(*s, store->state(), store->cameraStatus());
  if (*s == LooksStep::getReady) {
    // Alt opens the light choice even when the snapshot does not ask for it.
    if (optionHeld() || f.nextStep) {
      store->showLooksStep(LooksStep::lights);
    } else {
      store->sendWord(QStringLiteral("measure"), QString(), 0);
    }
  } else if (f.nextStep) {
    store->showLooksStep(LooksStep::getReady);
  } else {
    store->sendWord(QStringLiteral("measure"), QString(), 0);
  }
}

void LooksViews::chooseAll(LooksLightingStore* store) const {
  if (store == nullptr) return;
  store->sendWord(QStringLiteral("chooseAll"), QString(),
                  LooksChooseAllValue(store->state().allLightsIncluded));
}

// Tiles follow the order of the discs; name, mark and measured come from the light with the same
// id.
QVariantList LooksViews::measuringTiles(LooksLightingStore* store) const {
  QVariantList out;
  if (store == nullptr) return out;
  const LightingSnapshot& s = store->state();
  for (const LightingDisc& disc : s.discs) {
    const auto light = std::find_if(s.lights.begin(), s.lights.end(),
                                    [&](const LightingLight& l) { return l.id == disc.id; });
    if (light == s.lights.end()) continue;
    out.push_back(QVariantMap{
        {QStringLiteral("id"), light->id},
        {QStringLiteral("name"), light->name},
        {QStringLiteral("mark"), light->mark},
        {QStringLiteral("measuring"), s.measuringLightId && *s.measuringLightId == light->id},
        {QStringLiteral("measured"), light->measured.value_or(false)}});
  }
  return out;
}

bool LooksViews::optionHeld() const {
  return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) != 0 ||
         (QGuiApplication::keyboardModifiers() & Qt::AltModifier) != 0;
}

}  // namespace lumora::app
