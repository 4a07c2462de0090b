/*
 * Keeps the Looks pane in step with the engine: it reads the engine's snapshots, picks the step to
 * show and reports user actions back as short command words through send(). An engine change
 * reaches reload() on the main thread, which replaces state_, then lets syncLooks choose the step
 * and updateCameraStatus judge the picture. While a step other than welcome is shown, previewPass
 * repeats on a timer, because permission and the age of a frame change without a new snapshot.
 * step_, state_ and cameraAuthorization_ together decide the flyout's pin, so code that changes
 * one of them calls updateHold afterwards.
 */
#include "app/stores/looks_lighting_store.h"

#include <QMetaObject>
#include <cstdio>
#include <cstring>

#include "app/engine/main_thread.h"
#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<LooksLightingStore> g_notified;

// Values compared with what the permission port's status() returns. Restricted is treated like
// denied in the engine message and the status text, but it doesn't pin the flyout.
constexpr int kRestricted = 1;
constexpr int kDenied = 2;
constexpr int kAuthorized = 3;
constexpr int kNotDetermined = 0;
// Pause between preview passes, and so roughly how late a time limit in updateCameraStatus may be
// noticed.
constexpr int64_t kPreviewPassMs = 300;
// How long the region dots stay after the last fresh face.
constexpr int64_t kRegionDotsHoldMs = 3000;

const QString kCamera = QStringLiteral("Camera");

// Fresh means younger than a second. A stamp a little ahead of now (the same instant, or the
// clock slewed) is fresh too; one more than a second ahead was taken before the clock was set
// back, and a camera gone silent since must not read as live until the clock catches up.
bool Fresh(double now, double stamp) {
  const double age = now - stamp;
  return age < 1 && age > -1;
}

}  // namespace

static const Installed<LightingStore, LooksLightingStore> installed;

std::optional<LooksStep> LooksStepFrom(qint64 raw) {
  // Checked at full width before the cast, so a large number can't be cut down to a valid step; 4
  // is accepted, 5 and -1 are not.
  if (raw < 0 || raw > 4) return std::nullopt;
  return static_cast<LooksStep>(raw);
}

QString LooksCameraStatus::textOf(Problem problem) {
  switch (problem) {
    case Problem::none:
      return QString();
    case Problem::denied:
      return QStringLiteral("Camera access is off");
    case Problem::failed:
      return QStringLiteral("Can't connect to camera");
    case Problem::samplerFailed:
      return QStringLiteral("Couldn't start face tracking. Reopen Looks to try again.");
    case Problem::looking:
      return QStringLiteral("Can't see your face. Face the camera directly.");
  }
  return QString();
}

// The reverse of textOf, found by comparing with each problem's text. The texts must therefore
// stay distinct, and a new problem must be added to this list too.
std::optional<LooksCameraStatus::Problem> LooksCameraStatus::fromText(const QString& text) {
  for (Problem p : {Problem::none, Problem::denied, Problem::failed, Problem::samplerFailed,
                    Problem::looking}) {
    if (textOf(p) == text) return p;
  }
  return std::nullopt;
}

// The process's own ports, for the installed store.
struct LooksLightingStore::Owned {
  QtLooksClock clock;
  LinuxCameraPermission permission;
  std::unique_ptr<CaptureLooksCamera> camera;
};

LooksLightingStore::LooksLightingStore() : owned_(std::make_unique<Owned>()) {
  ports_.native = &camera::LightingNative::shared();
  ports_.clock = &owned_->clock;
  ports_.permission = &owned_->permission;
  // The capture is made on first use, when Looks is first shown.
  ports_.camera = nullptr;
  // Starts out already expired, so no dots are held before a first face.
  regionDotsExpireAt_ = ports_.clock->monotonicMs();
  if (ports_.native->setChanged != nullptr) {
    // Set before the callback is registered, so that a change reported right away finds its store.
    g_notified = this;
    ports_.native->setChanged(&LooksLightingStore::lightingChanged);
  }
}

// Works on ports the caller owns and must keep alive. The clock is required, while native may be
// null. owned_ stays empty, so this store never creates a camera of its own.
LooksLightingStore::LooksLightingStore(Ports ports) : ports_(ports) {
  regionDotsExpireAt_ = ports_.clock->monotonicMs();
  if (ports_.native != nullptr && ports_.native->setChanged != nullptr) {
    g_notified = this;
    ports_.native->setChanged(&LooksLightingStore::lightingChanged);
  }
}

LooksLightingStore::~LooksLightingStore() {
  // A store created later has taken over the callback, and this one must not remove it. The
  // QPointer is cleared in the QObject destructor, after this body, so the comparison still works
  // here.
  if (g_notified == this && ports_.native != nullptr && ports_.native->setChanged != nullptr) {
    ports_.native->setChanged(nullptr);
  }
}

bool LooksLightingStore::hasPane() const {
  return ports_.native != nullptr && ports_.native->open != nullptr &&
         ports_.native->cameraFrame != nullptr;
}

LooksLightingStore* LooksLightingStore::installed() {
  // Null when the shared lighting store is of another type.
  return qobject_cast<LooksLightingStore*>(&LightingStore::shared());
}

void LooksLightingStore::lightingChanged() {
  postToMain([] {
    // Checked when the posted task runs, since the store may have been destroyed in between.
    if (g_notified != nullptr) g_notified->reload();
  });
}

void LooksLightingStore::send(const char* word, const QString& text, double number) const {
  if (ports_.native != nullptr) ports_.native->send(word, text.toStdString(), number);
}

void LooksLightingStore::reload() {
  const camera::LightingNative* native = ports_.native;
  if (native == nullptr || native->snapshot == nullptr || native->free == nullptr) return;
  char* text = native->snapshot();
  if (text == nullptr) return;
  // The engine's text is copied, then given back through the engine's own free before anything can
  // return early.
  const QByteArray bytes(text, static_cast<qsizetype>(std::strlen(text)));
  native->free(text);
  if (bytes.isEmpty()) return;
  auto decoded = LightingSnapshot::decode(bytes);
  // An unreadable snapshot is logged and the previous state stays in use.
  if (auto* error = std::get_if<QString>(&decoded)) {
    const QString line = QStringLiteral("[lighting] Unreadable snapshot: ") + *error;
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    NativeLib::log(NativeLib::LogLevel::warning, QStringLiteral("lighting"), line);
    return;
  }
  LightingSnapshot& next = std::get<LightingSnapshot>(decoded);
  // Tests for a different revision, not a higher one, so a count that starts over is accepted too.
  if (next.revision == state_.revision) return;
  state_ = std::move(next);
  emit stateChanged();
  // The step comes first because the camera status depends on it.
  syncLooks();
  updateCameraStatus();
}

void LooksLightingStore::setLooksVisible(bool visible, AppNavigation* navigation) {
  // Stored even if the visibility is unchanged, because requestCameraAccess asks the latest
  // navigation whether Looks is on screen.
  navigation_ = navigation;
  if (visible == looksVisible_) return;
  looksVisible_ = visible;
  // With no step set, syncLooks picks one afresh once the engine reports flyoutReady.
  setStep(std::nullopt);
  if (visible) {
    if (!cameraRegistered_) {
      // Created on the first showing and kept afterwards; hiding Looks doesn't tear it down.
      if (ports_.camera == nullptr && owned_ != nullptr) {
        owned_->camera = std::make_unique<CaptureLooksCamera>(camera::CameraCapture::shared());
        ports_.camera = owned_->camera.get();
      }
      if (ports_.camera != nullptr) ports_.camera->activate();
      cameraRegistered_ = true;
    }
    send("flyoutOpen", QString(), 0);
    updateCameraAccess();
  } else {
    if (activeEditor_) closeLooksEditor(activeEditor_->id);
    // Zero means no preview is running; a pass already scheduled sees the mismatch and ends.
    previewTask_ = 0;
    send("flyoutClose", QString(), 0);
  }
  updateHold();
  updateCameraStatus();
}

bool LooksLightingStore::usedLooks() const {
  return step_ == LooksStep::lighting && state_.canReopenOnLooks.value_or(false);
}

void LooksLightingStore::setStep(std::optional<LooksStep> step) {
  if (step == step_) return;
  step_ = step;
  emit looksStepChanged();
}

void LooksLightingStore::showLooksStep(LooksStep step) {
  if (!looksVisible_) return;
  if (step_ == step) return;
  if (activeEditor_) closeLooksEditor(activeEditor_->id);
  // Must read step_ before setStep replaces it: going from lights to measuring gives true, from
  // getReady false.
  if (step == LooksStep::measuring) measuringFromLights_ = step_ == LooksStep::lights;
  setStep(step);
  // The welcome step shows no picture, so the pass loop ends and the engine is told to stop the
  // preview.
  if (step == LooksStep::welcome && previewTask_ != 0) {
    previewTask_ = 0;
    send("flyoutPreview", QString(), 0);
  }
  updateHold();
  updateCameraStatus();
  startLooksPreviewIfNeeded();
}

void LooksLightingStore::measureAgain() {
  if (step_ != LooksStep::lighting) return;
  // The engine's own answer wins when the snapshot carries one; otherwise being idle is enough.
  const bool may = state_.canMeasureAgain ? *state_.canMeasureAgain : !state_.isBusy;
  if (!may) return;
  showLooksStep(LooksStep::getReady);
  send("cancelPresetApply", QString(), 0);
}

// Moves the step where the snapshot demands it. A running measurement forces measuring; when it
// ends, the step becomes getReady if one is still needed, else lighting. With no step yet, or on
// lighting with a measurement needed, a missing profile leads to welcome and an existing one to
// getReady. On welcome, getReady and lights the user stays put until a measurement starts.
void LooksLightingStore::syncLooks() {
  if (!looksVisible_ || !state_.flyoutReady) {
    updateHold();
    return;
  }
  if (state_.isMeasuring) {
    showLooksStep(LooksStep::measuring);
  } else if (step_ == LooksStep::measuring) {
    showLooksStep(state_.needsMeasurement ? LooksStep::getReady : LooksStep::lighting);
  } else if (!step_ || (step_ == LooksStep::lighting && state_.needsMeasurement)) {
    if (state_.needsMeasurement) {
      showLooksStep(state_.hasProfile ? LooksStep::getReady : LooksStep::welcome);
    } else {
      showLooksStep(LooksStep::lighting);
    }
  }
  // Needed even when the step stayed the same, because showLooksStep then returns early while
  // isMeasuring may have changed the pin.
  updateHold();
  if (step_ == LooksStep::lighting && state_.canApplyDefault && state_.defaultPresetId) {
    send("activateDefault", QString(), 0);
  }
}

std::optional<LooksEditor> LooksLightingStore::openLooksEditor(const LooksEditor::Target& target) {
  if (!looksVisible_ || step_ != LooksStep::lighting || state_.needsMeasurement) {
    return std::nullopt;
  }
  // The engine hears that the old editor closed before it hears of the new selection.
  if (activeEditor_) closeLooksEditor(activeEditor_->id);
  // A fresh id for each opening makes a late close of an earlier editor harmless, as
  // closeLooksEditor ignores ids that don't match.
  activeEditor_ = LooksEditor{QUuid::createUuid(), target};
  emit activeEditorChanged();
  if (target.kind == LooksEditor::Target::Kind::region) {
    send("selectRegion", activeEditor_->idText(), target.region);
  } else {
    send("selectRegion", QString(), -1);
  }
  return activeEditor_;
}

void LooksLightingStore::closeLooksEditor(const QUuid& id) {
  if (!activeEditor_ || activeEditor_->id != id) return;
  // Callers here pass activeEditor_->id itself, so id refers into the object that reset()
  // destroys. From this point on just the copy may be used.
  const LooksEditor closing = *activeEditor_;
  activeEditor_.reset();
  emit activeEditorChanged();
  if (closing.target.kind == LooksEditor::Target::Kind::region) {
    send("closeRegion", closing.idText(), 0);
  } else {
    send("closeLight", QString(), 0);
  }
}

// Picks one pin by priority: measurement, then camera permission, then activity. On getReady with
// the camera as source and access denied, the result is cameraPermission, although the step alone
// would give activity. An undecided permission counts just when a camera is selected.
void LooksLightingStore::updateHold() {
  const bool pictureShown =
      looksVisible_ && step_ && *step_ != LooksStep::welcome && state_.source == kCamera;
  const bool permissionWanted =
      cameraAuthorization_ == kDenied ||
      (cameraAuthorization_ == kNotDetermined && state_.selectedCameraId.has_value());
  FlyoutPin pin = FlyoutPin::none;
  if (state_.isMeasuring || step_ == LooksStep::measuring) {
    pin = FlyoutPin::measurement;
  } else if (looksVisible_ && (requestingCameraAccess_ || (pictureShown && permissionWanted))) {
    pin = FlyoutPin::cameraPermission;
  } else if (step_ == LooksStep::getReady || step_ == LooksStep::lights) {
    pin = FlyoutPin::activity;
  }
  setFlyoutPin(pin);
}

void LooksLightingStore::updateCameraAccess() {
  const int status = ports_.permission->status();
  // Runs on every preview pass, so an unchanged status sends nothing. Before the first call the
  // stored status is empty and equals no number, so the engine is told at least once.
  if (cameraAuthorization_ == status) return;
  cameraAuthorization_ = status;
  updateHold();
  send("cameraAccessDenied", QString(), status == kRestricted || status == kDenied ? 1 : 0);
}

void LooksLightingStore::requestCameraAccess(const LooksCamera::RequestId& request,
                                             std::function<void(bool)> answer) {
  // The system prompt may appear only while Looks is on screen with a running preview and the
  // request is still the camera's current one; otherwise the answer is no, at once.
  const bool onScreen = navigation_ != nullptr && navigation_->showsLooks() && looksVisible_ &&
                        previewTask_ != 0 && ports_.camera != nullptr &&
                        ports_.camera->isCurrentRequest(request);
  if (!onScreen) {
    answer(false);
    return;
  }
  requestingCameraAccess_ = true;
  updateHold();
  // The user may take long to answer, and the store can be gone by then; the answer is passed on
  // regardless.
  QPointer<LooksLightingStore> self(this);
  ports_.permission->request([self, answer = std::move(answer)](bool granted) {
    if (self != nullptr) {
      self->requestingCameraAccess_ = false;
      self->updateCameraAccess();
      // updateCameraAccess returns early when the status is unchanged, so the pin held for the
      // prompt has to be dropped here.
      self->updateHold();
    }
    answer(granted);
  });
}

void LooksLightingStore::startLooksPreviewIfNeeded() {
  if (!looksVisible_ || !step_ || *step_ == LooksStep::welcome || previewTask_ != 0) return;
  // Numbers keep rising, so a leftover pass can't join a newer loop: if task 1 is stopped and task
  // 2 starts before its timer fires, pass 1 finds 2 and ends.
  previewTask_ = ++nextPreviewTask_;
  send("flyoutPreview", QString(), 1);
  // The first pass runs on the next main-thread turn, as a started task would.
  const quint64 task = previewTask_;
  ports_.clock->after(0, this, [this, task] { previewPass(task); });
}

// One turn of the preview loop, which schedules its successor until previewTask_ changes.
void LooksLightingStore::previewPass(quint64 task) {
  if (previewTask_ != task) return;
  updateCameraAccess();
  updateCameraStatus();
  if (state_.source == kCamera) {
    send("refreshPreview", QString(), cameraAuthorization_ == kAuthorized ? 1 : 0);
  }
  ports_.clock->after(kPreviewPassMs, this, [this, task] { previewPass(task); });
}

// A frame counts as live when it comes from the selected camera and is less than a second old.
std::optional<camera::CameraFrameInfo> LooksLightingStore::liveFrame(
    const std::optional<camera::CameraFrameInfo>& frame, double now) const {
  if (!frame || !state_.selectedCameraId ||
      QString::fromStdString(frame->id) != *state_.selectedCameraId) {
    return std::nullopt;
  }
  if (!Fresh(now, frame->timestamp)) return std::nullopt;
  return frame;
}

std::optional<LightingTrackedFace> LooksLightingStore::freshFace(
    const std::optional<camera::CameraFrameInfo>& live, double now) const {
  const auto& face = state_.trackedFace;
  // The face must have been found in a picture of the live frame's size: one tracked at 1280x720
  // is refused once frames arrive at 1920x1080.
  if (!face || !live || face->width != live->width || face->height != live->height) {
    return std::nullopt;
  }
  if (!Fresh(now, face->timestamp)) return std::nullopt;
  return face;
}

void LooksLightingStore::updateCameraStatus() {
  const double now = ports_.clock->wallNow();
  LooksCameraStatus next;
  if (!looksVisible_ || !step_ || *step_ == LooksStep::welcome || state_.source != kCamera) {
    // Forgetting the start times makes the next showing count from zero instead of reporting an
    // old loss at once.
    previewCameraId_.reset();
    disconnectedSince_.reset();
    faceLostSince_.reset();
    if (regionDotsFace_) {
      regionDotsFace_.reset();
      emit regionDotsFaceChanged();
    }
  } else {
    // The waiting times and dots belong to the previous camera and would be wrong for the new one.
    if (previewCameraId_ != state_.selectedCameraId) {
      disconnectedSince_.reset();
      faceLostSince_.reset();
      if (regionDotsFace_) {
        regionDotsFace_.reset();
        emit regionDotsFaceChanged();
      }
    }
    previewCameraId_ = state_.selectedCameraId;
    std::optional<camera::CameraFrameInfo> selected =
        ports_.camera != nullptr ? ports_.camera->frameInfo() : std::nullopt;
    // Right after a switch the capture may still hold the previous camera's frame.
    if (selected && (!state_.selectedCameraId ||
                     QString::fromStdString(selected->id) != *state_.selectedCameraId)) {
      selected.reset();
    }
    const auto live = liveFrame(selected, now);
    const auto face = freshFace(live, now);
    std::optional<double> aspect;
    // Avoids dividing by zero. The selected frame is used even when it is no longer fresh, so the
    // picture keeps its shape while the camera stalls.
    if (selected && selected->height >= 1) {
      aspect = static_cast<double>(selected->width) / static_cast<double>(selected->height);
    }
    if (live) {
      disconnectedSince_.reset();
    } else if (!disconnectedSince_) {
      disconnectedSince_ = now;
    }
    // The face is missed just while the picture is live and the engine is idle; a stalled camera
    // or a busy engine restarts the count.
    if (live && (step_ == LooksStep::lighting || step_ == LooksStep::getReady) && !state_.isBusy &&
        !face) {
      if (!faceLostSince_) faceLostSince_ = now;
    } else {
      faceLostSince_.reset();
    }
    // A face stays fresh for a second, and the wait begins after that, so the loss shows about 2.5
    // seconds after the last tracked face.
    const bool faceLost = faceLostSince_ && now - *faceLostSince_ >= 1.5;
    std::optional<bool> inFrame;
    if (live && step_ == LooksStep::getReady) {
      if (face) {
        inFrame = true;
      } else if (faceLost) {
        inFrame = false;
      } else {
        // Between losing the face and the 1.5 second limit the last verdict is kept, so a blink in
        // tracking doesn't flip it.
        inFrame = cameraStatus_.inFrame;
      }
    }
    using Problem = LooksCameraStatus::Problem;
    Problem problem = Problem::none;
    std::optional<camera::CameraFrameInfo> dotsFrame = selected;
    // The first matching cause wins: missing access explains a missing picture, and a missing
    // picture explains a missing face. The silence limit is skipped while cameras are listed but
    // permission is undecided, as no frames are expected then.
    if (cameraAuthorization_ == kRestricted || cameraAuthorization_ == kDenied) {
      problem = Problem::denied;
      dotsFrame.reset();
    } else if (disconnectedSince_ && now - *disconnectedSince_ > 2 &&
               (state_.cameras.isEmpty() || !cameraAuthorization_ ||
                *cameraAuthorization_ != kNotDetermined)) {
      problem = Problem::failed;
      dotsFrame.reset();
    } else if (!state_.cameraSamplerReady.value_or(true)) {
      problem = Problem::samplerFailed;
    } else if (step_ == LooksStep::lighting && faceLost) {
      problem = Problem::looking;
    }
    updateRegionDotsFace(face, dotsFrame);
    next.live = live.has_value();
    next.tracked = face.has_value();
    next.problem = problem;
    next.inFrame = inFrame;
    next.frameAspect = aspect;
  }
  // Passes run several times a second, so listeners hear just of real changes.
  if (next == cameraStatus_) return;
  cameraStatus_ = next;
  emit cameraStatusChanged();
}

void LooksLightingStore::updateRegionDotsFace(const std::optional<LightingTrackedFace>& face,
                                              const std::optional<camera::CameraFrameInfo>& frame) {
  // The hold uses the monotonic clock, so setting the wall clock neither cuts it short nor
  // stretches it.
  const int64_t now = ports_.clock->monotonicMs();
  if (step_ == LooksStep::lighting && state_.isCameraFormatVerified && !state_.needsMeasurement &&
      frame) {
    if (face) {
      // The same face comes back on later passes; its timestamp keeps it from being announced
      // again, while the hold below is still extended.
      if (!regionDotsFace_ || regionDotsFace_->timestamp != face->timestamp) {
        regionDotsFace_ = face;
        emit regionDotsFaceChanged();
      }
      regionDotsExpireAt_ = now + kRegionDotsHoldMs;
      return;
    }
    // Without a fresh face the old dots stay while the picture size matches and time is left: seen
    // last at 5000 ms, they remain at 7999 and go at 8000.
    if (regionDotsFace_ && regionDotsFace_->width == frame->width &&
        regionDotsFace_->height == frame->height && now < regionDotsExpireAt_) {
      return;
    }
  }
  if (regionDotsFace_) {
    regionDotsFace_.reset();
    emit regionDotsFaceChanged();
  }
}

}  // namespace lumora::app
