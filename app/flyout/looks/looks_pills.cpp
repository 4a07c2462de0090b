/*
 * Turns the lighting snapshot and the camera status into what the two pills show. The free
 * functions make all the decisions from plain values, so they need no store; the methods called
 * from QML fetch both inputs from the store and repack the result as a map. Nothing is kept
 * between calls, so QML has to ask again after the store changes.
 */
#include "app/flyout/looks/looks_pills.h"

namespace lumora::app {

using Problem = LooksCameraStatus::Problem;

LooksNotice LooksNoticeOf(const LightingSnapshot& snapshot, const LooksCameraStatus& camera) {
  LooksNotice notice;
  // With no problem, or while still looking, a non-empty engine notice wins. On denied, the
  // camera's own text replaces even a notice that is set.
  const bool engineMayTell = camera.problem == Problem::none || camera.problem == Problem::looking;
  notice.message = engineMayTell && snapshot.previewNotice && !snapshot.previewNotice->isEmpty()
                       ? *snapshot.previewNotice
                       : LooksCameraStatus::textOf(camera.problem);
  notice.showsSettings = camera.problem == Problem::denied;
  if (!notice.showsSettings) notice.actionLabel = snapshot.stateActionLabel;
  // An engine that leaves canMeasureAgain unset gets a button enabled whenever it is not busy.
  notice.actionEnabled = snapshot.canMeasureAgain.value_or(!snapshot.isBusy);
  notice.takesPointer = notice.showsSettings || !snapshot.stateActionLabel.isEmpty();
  // shown() ignores showsSettings, so a pill without message and label must give up the pointer
  // here.
  if (!notice.shown()) notice.takesPointer = false;
  return notice;
}

LooksFraming LooksFramingOf(const LightingSnapshot& snapshot, const LooksCameraStatus& camera) {
  LooksFraming framing;
  // An unset inFrame means not known yet, which hides the pill rather than reporting out of frame.
  if (snapshot.source != QLatin1String("Camera") || !camera.inFrame) return framing;
  framing.shown = true;
  framing.text = *camera.inFrame ? snapshot.inFrameNotice : snapshot.outOfFrameNotice;
  framing.symbol = *camera.inFrame ? QStringLiteral("checkmark.circle.fill")
                                   : QStringLiteral("person.crop.rectangle");
  return framing;
}

QVariantMap LooksPills::notice(LooksLightingStore* store) const {
  if (store == nullptr) return {{QStringLiteral("shown"), false}};
  const LooksNotice n = LooksNoticeOf(store->state(), store->cameraStatus());
  return {{QStringLiteral("shown"), n.shown()},
          {QStringLiteral("message"), n.message},
          {QStringLiteral("showsSettings"), n.showsSettings},
          {QStringLiteral("actionLabel"), n.actionLabel},
          {QStringLiteral("actionEnabled"), n.actionEnabled},
          {QStringLiteral("takesPointer"), n.takesPointer}};
}

QVariantMap LooksPills::framing(LooksLightingStore* store) const {
  if (store == nullptr) return {{QStringLiteral("shown"), false}};
  const LooksFraming f = LooksFramingOf(store->state(), store->cameraStatus());
  return {{QStringLiteral("shown"), f.shown},
          {QStringLiteral("text"), f.text},
          {QStringLiteral("symbol"), f.symbol}};
}

}  // namespace lumora::app
