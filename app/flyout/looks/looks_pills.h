// The pills at the bottom of the Looks picture: while lighting, what is wrong or what happens
// next with at most one button; while getting ready, whether the face is in frame. Main thread
// only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

struct LooksNotice {
  QString message;
  // Camera access is off: the camera-settings button instead of the engine's action.
  bool showsSettings = false;
  // The engine's action ("measureAgain"), shown when not empty and the settings button is not.
  QString actionLabel;
  bool actionEnabled = false;
  // Holds a button, so it takes clicks; otherwise clicks reach the picture.
  bool takesPointer = false;
  bool shown() const { return !message.isEmpty() || !actionLabel.isEmpty(); }
};
LooksNotice LooksNoticeOf(const LightingSnapshot& snapshot, const LooksCameraStatus& camera);

struct LooksFraming {
  bool shown = false;
  QString text;
  QString symbol;
};
LooksFraming LooksFramingOf(const LightingSnapshot& snapshot, const LooksCameraStatus& camera);

class LooksPills : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // {shown, message, showsSettings, actionLabel, actionEnabled, takesPointer}
  Q_INVOKABLE QVariantMap notice(lumora::app::LooksLightingStore* store) const;
  // {shown, text, symbol}
  Q_INVOKABLE QVariantMap framing(lumora::app::LooksLightingStore* store) const;
};

}  // namespace lumora::app
