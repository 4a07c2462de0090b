/*
 * Keeps the editor popover, the region dots and the region hint in step with the Looks store. QML
 * sets the store, flyout, step and size; store signals then lead to snapshotChanged, which
 * compares the new snapshot with the values in seen_ and opens or closes the editor. Opening and
 * replacing go through setEditor, which keeps the store's editor and the local one paired by id.
 * The hint moves from pending to shown to counted, through appeared or a new measurement, then
 * showHint, then hintShown.
 */
#include "app/flyout/looks/looks_preview.h"

#include <QTimer>
#include <algorithm>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

constexpr int kLighting = static_cast<int>(LooksStep::lighting);
const QString kCamera = QStringLiteral("Camera");

QStringList DiscIds(const LightingSnapshot& s) {
  QStringList ids;
  for (const LightingDisc& d : s.discs) ids << d.id;
  return ids;
}

// An undefined or null value from QML means no point was given, which lets showRegion fall back on
// the simulated dot.
std::optional<QPointF> PointOf(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  if (value.canConvert<QPointF>()) return value.toPointF();
  return std::nullopt;
}

}  // namespace

LooksPreviewState::~LooksPreviewState() {
  // The popover goes with the preview; the store must not keep its editor.
  if (editor_ && store_ != nullptr) store_->closeLooksEditor(editor_->id);
}

void LooksPreviewState::setCounter(Counter counter) {
  counter_ = std::move(counter);
  readCounter();
}

// An injected counter goes before the engine setting, and without either the full number of
// showings applies. The value is stored directly, not through setRegionHintShowsRemaining, because
// reading must neither write it back nor make a hint pending.
void LooksPreviewState::readCounter() {
  int value = kHintShows;
  if (counter_) {
    value = counter_->read();
  } else if (flyout_ != nullptr) {
    value = flyout_->lib().getSettingInt(NativeLib::SettingKey::looksRegionHintShowsRemaining,
                                         kHintShows);
  }
  if (value == remaining_) return;
  remaining_ = value;
  emit hintChanged();
}

void LooksPreviewState::setStore(LooksLightingStore* store) {
  if (store_ == store) return;
  disconnect(stateWatch_);
  disconnect(faceWatch_);
  disconnect(statusWatch_);
  store_ = store;
  seen_.reset();
  if (store_ != nullptr) {
    const LightingSnapshot& s = store_->state();
    // The state at attach is the baseline. Without it, a store that already has 2 successful
    // measurements would look like a rise from 0 at its first signal and make a hint pending.
    seen_ = Seen{s.revision, s.selectedRegion, DiscIds(s), s.source,
                 s.successfulMeasurements.value_or(0)};
    stateWatch_ = connect(store, &LooksLightingStore::stateChanged, this,
                          &LooksPreviewState::snapshotChanged);
    faceWatch_ = connect(store, &LooksLightingStore::regionDotsFaceChanged, this,
                         &LooksPreviewState::pointsChanged);
    statusWatch_ = connect(store, &LooksLightingStore::cameraStatusChanged, this,
                           &LooksPreviewState::hintChanged);
  }
  emit inputsChanged();
  emit pointsChanged();
  emit hintChanged();
}

void LooksPreviewState::setFlyout(FlyoutModel* flyout) {
  if (flyout_ == flyout) return;
  flyout_ = flyout;
  // The counter may live in the flyout's engine setting, so a new flyout can change the number
  // left.
  readCounter();
  emit inputsChanged();
}

void LooksPreviewState::setStep(int step) {
  if (stepSet_ && step_ == step) return;
  // The first assignment only records the step. Later changes count as moves between steps and
  // close the editor; leaving lighting also hides the hint and ends the brief dots.
  const bool initial = !stepSet_;
  stepSet_ = true;
  step_ = step;
  if (!initial) {
    if (editor_) closeEditor(editor_->idText());
    if (step_ != kLighting) {
      setShowsRegionHint(false);
      setBriefly(false);
    }
  }
  emit inputsChanged();
  emit pointsChanged();
}

void LooksPreviewState::setSize(QSizeF size) {
  if (size_ == size) return;
  size_ = size;
  emit inputsChanged();
  emit pointsChanged();
  // The editor's point is kept in view units and its anchor is a fraction of the size, so a resize
  // moves the anchor.
  emit editorChanged();
}

int LooksPreviewState::editorKind() const {
  if (!editor_) return -1;
  return editor_->target.kind == LooksEditor::Target::Kind::light ? 0 : 1;
}

QString LooksPreviewState::editorLightId() const {
  return editorKind() == 0 ? editor_->target.lightId : QString();
}

int LooksPreviewState::editorRegion() const {
  return editorKind() == 1 ? editor_->target.region : -1;
}

// A point at (100, 50) in a 400 by 200 view gives (0.25, 0.25), so editorArrowTop is true. Without
// a point it is the centre, and the lower bound of 1 avoids dividing by zero before the view has a
// size.
QPointF LooksPreviewState::editorAnchor() const {
  if (!editorPoint_) return {0.5, 0.5};
  return {editorPoint_->x() / std::max(size_.width(), 1.0),
          editorPoint_->y() / std::max(size_.height(), 1.0)};
}

void LooksPreviewState::setSimulatedPoints(const QVariantMap& points) {
  FaceAdjustmentPoints next = LooksRegions::from(points);
  if (next == simulated_) return;
  simulated_ = std::move(next);
  emit pointsChanged();
}

bool LooksPreviewState::camera() const {
  return store_ != nullptr && store_->state().source == kCamera;
}

// Dots need a verified camera format, a finished measurement and a tracked face; if one is
// missing, the map is empty. Projection comes first because the filter tests positions in view
// units.
FaceAdjustmentPoints LooksPreviewState::cameraPoints() const {
  if (store_ == nullptr || step_ != kLighting) return {};
  const LightingSnapshot& s = store_->state();
  const auto& face = store_->regionDotsFace();
  if (!s.isCameraFormatVerified || s.needsMeasurement || !face) return {};
  return LooksRegions::visiblePoints(LooksRegions::projectedPoints(*face, size_), s.regions,
                                     size_);
}

FaceAdjustmentPoints LooksPreviewState::simulatedDots() const {
  if (store_ == nullptr) return {};
  return LooksRegions::visiblePoints(simulated_, store_->state().regions, size_);
}

void LooksPreviewState::setRegionHintShowsRemaining(int remaining) {
  if (remaining == remaining_) return;
  // Only a raised count makes the hint pending again: 0 to 3 does, while the step from 3 to 2 in
  // hintShown does not.
  const bool grows = remaining > remaining_;
  remaining_ = remaining;
  if (counter_) {
    counter_->write(remaining);
  } else if (flyout_ != nullptr) {
    flyout_->lib().setSettingInt(NativeLib::SettingKey::looksRegionHintShowsRemaining,
                                 remaining);
  }
  emit hintChanged();
  if (grows) setHintPending(true);
}

void LooksPreviewState::setHintPending(bool pending) {
  if (hintPending_ == pending) return;
  hintPending_ = pending;
  emit hintChanged();
}

void LooksPreviewState::setShowsRegionHint(bool shows) {
  if (showsHint_ == shows) return;
  showsHint_ = shows;
  emit hintChanged();
}

void LooksPreviewState::setBriefly(bool on) {
  if (briefly_ == on) return;
  briefly_ = on;
  // Switching off also takes a number. On, off and on again give 1, 2 and 3, so the timer of run 1
  // finds 3 and cannot cut the later flash short. A call while already on returns earlier and does
  // not prolong the flash.
  const uint64_t run = ++brief_;
  emit hintChanged();
  if (!on) return;
  auto end = [this, run] {
    if (run == brief_) setBriefly(false);
  };
  LooksClock* clock = store_ != nullptr ? store_->clock() : nullptr;
  if (clock != nullptr) {
    clock->after(kBriefDotsMs, this, end);
  } else {
    QTimer::singleShot(std::chrono::milliseconds(kBriefDotsMs), this, end);
  }
}

bool LooksPreviewState::dotsHintPending() const {
  if (!hintPending_ || showsHint_ || editor_) return false;
  // camera() is true only with a store, so the status is never read through a null pointer.
  return !camera() || store_->cameraStatus().tracked;
}

void LooksPreviewState::setEditor(std::optional<LooksEditor> editor,
                                  std::optional<QPointF> point) {
  // The replaced editor's content goes, and with it the store's editor.
  if (editor_ && store_ != nullptr && (!editor || editor->id != editor_->id)) {
    // The new editor was opened in the store before this call, so the close has to name the old
    // id. An editor with the same id stays open and only its point changes.
    store_->closeLooksEditor(editor_->id);
  }
  editor_ = std::move(editor);
  editorPoint_ = point;
  emit editorChanged();
  emit hintChanged();
}

void LooksPreviewState::showRegion(int region, const QVariant& point) {
  if (store_ == nullptr) return;
  setAwaiting(false);
  std::optional<QPointF> at = PointOf(point);
  if (!at) {
    const auto found = simulated_.find(region);
    if (found != simulated_.end()) at = found->second.centre;
  }
  setEditor(store_->openLooksEditor(LooksEditor::Target::forRegion(region)), at);
}

void LooksPreviewState::showLight(const QString& lightId, const QVariant& point) {
  if (store_ == nullptr || step_ != kLighting) return;
  const LightingSnapshot& s = store_->state();
  if (!s.canAdjustSliders) return;
  if (!DiscIds(s).contains(lightId)) return;
  // A disc alone is not enough; the flyout must also know the light, or the popover would have
  // nothing to edit.
  if (flyout_ == nullptr || flyout_->lightFor(lightId) == nullptr) return;
  setShowsRegionHint(false);
  setAwaiting(false);
  setEditor(store_->openLooksEditor(LooksEditor::Target::light(lightId)), PointOf(point));
}

void LooksPreviewState::closeEditor(const QString& editorId) {
  const QUuid id(editorId);
  // The store is told even when the id is not the editor held here; the local popover goes only if
  // the ids match.
  if (store_ != nullptr) store_->closeLooksEditor(id);
  if (editor_ && editor_->id == id) setEditor(std::nullopt, std::nullopt);
}

void LooksPreviewState::dismissEditor(const QString& editorId) {
  // A popover that was already replaced may report its dismissal late. Its id no longer matches
  // then, and the new editor stays open.
  if (editorId.isEmpty() || !editor_ || editor_->idText() != editorId.toUpper()) return;
  closeEditor(editorId);
}

void LooksPreviewState::willPickRegion() { setAwaiting(step_ == kLighting); }

void LooksPreviewState::setAwaiting(bool awaiting) {
  if (awaiting_ == awaiting) return;
  awaiting_ = awaiting;
  emit awaitingChanged();
}

void LooksPreviewState::select(int region, const QVariantMap& points) {
  if (store_ == nullptr) return;
  if (camera()) {
    LooksCamera* capture = store_->camera();
    LooksClock* clock = store_->clock();
    if (capture == nullptr || clock == nullptr) return;
    // One reading of the clock serves both the frame lookup and the freshness test. Without a
    // fresh face the click is dropped and the hint is left as it was.
    const double now = clock->wallNow();
    const auto live = store_->liveFrame(capture->frameInfo(), now);
    if (!store_->freshFace(live, now)) return;
  }
  setHintPending(false);
  // Picking a dot shows that the hint is no longer needed, so its remaining showings are used up
  // for good.
  setRegionHintShowsRemaining(0);
  setShowsRegionHint(false);
  const FaceAdjustmentPoints shown = LooksRegions::from(points);
  const auto found = shown.find(region);
  showRegion(region, found != shown.end() ? QVariant(found->second.centre) : QVariant());
}

void LooksPreviewState::showHint(QPointF anchor) {
  // With no showings left the dots flash briefly instead of the popover. The count is not lowered
  // here but in hintShown, once the content is in view.
  if (remaining_ < 1) {
    setHintPending(false);
    setBriefly(true);
    return;
  }
  hintAnchor_ = anchor;
  showsHint_ = true;
  emit hintChanged();
}

void LooksPreviewState::hintShown() {
  // Clearing pending first makes each pending hint count once, even if its content comes into view
  // again.
  if (!hintPending_) return;
  setHintPending(false);
  setRegionHintShowsRemaining(remaining_ - 1);
}

void LooksPreviewState::appeared() { setHintPending(true); }

void LooksPreviewState::snapshotChanged() {
  if (store_ == nullptr) return;
  const LightingSnapshot& s = store_->state();
  const Seen was = seen_.value_or(Seen{});
  const Seen now{s.revision, s.selectedRegion, DiscIds(s), s.source,
                 s.successfulMeasurements.value_or(0)};
  // Stored before the reactions run, so that a further snapshot signal raised by one of them is
  // compared with this state and not the older one.
  seen_ = now;
  // Any change of selection ends the wait for the simulated face; a change to -1 opens nothing.
  if (now.selectedRegion != was.selectedRegion && awaiting_) {
    setAwaiting(false);
    if (now.selectedRegion >= 0) showRegion(static_cast<int>(now.selectedRegion));
  }
  // If the editor is for region 3 and the engine, still naming that editor's id, now selects
  // region 5, the popover would edit the wrong region and is closed.
  if (now.revision != was.revision && editor_ &&
      editor_->target.kind == LooksEditor::Target::Kind::region && s.regionEditorId &&
      *s.regionEditorId == editor_->idText() && editor_->target.region != s.selectedRegion) {
    closeEditor(editor_->idText());
  }
  if (now.discIds != was.discIds && editor_ &&
      editor_->target.kind == LooksEditor::Target::Kind::light &&
      !now.discIds.contains(editor_->target.lightId)) {
    closeEditor(editor_->idText());
  }
  if (now.source != was.source) {
    if (now.source == kCamera) simulated_.clear();
    setAwaiting(false);
  }
  // Unlike appeared, a new measurement asks for the hint only while showings are left, so it never
  // leads to the brief flash by itself when the count is 0.
  if (now.successfulMeasurements > was.successfulMeasurements && remaining_ > 0) {
    setHintPending(true);
  }
  emit pointsChanged();
  emit hintChanged();
}

}  // namespace lumora::app
