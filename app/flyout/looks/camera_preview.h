// The Looks camera picture: the capture's latest converted frame as a scene-graph texture,
// aspect-filled and unmirrored, so the preview shows exactly the frames the engine gets. It
// takes no pointer input.
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "app/platform/camera/camera_capture.h"

namespace lumora::app {

// The part of a `frame`-sized picture that fills `view` keeping the aspect (centred crop).
QRectF AspectFillSource(QSizeF frame, QSizeF view);

class CameraPreview : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int framesShown READ framesShown NOTIFY frameShown)

 public:
  struct Source {
    std::function<std::optional<camera::CameraFrameInfo>()> info;
    std::function<std::optional<camera::CameraPicture>()> frame;
  };

  explicit CameraPreview(QQuickItem* parent = nullptr);
  // Where the frames come from; the shared capture unless a test gives another.
  void setSource(Source source);

  int framesShown() const { return shown_; }
  // Reads a new frame when the capture's time stamp moved; what the poll runs.
  Q_INVOKABLE void poll();
  const QImage& picture() const { return picture_; }

 signals:
  void frameShown();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  Source source_;
  QTimer timer_;
  std::optional<double> stamp_;
  QImage picture_;
  bool newPicture_ = false;
  int shown_ = 0;
};

}  // namespace lumora::app
