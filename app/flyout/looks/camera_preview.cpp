#include "app/flyout/looks/camera_preview.h"

#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QSGTexture>
#include <memory>

namespace lumora::app {

namespace {

// About twice the capture's rate, so no frame waits long for its turn.
constexpr int kPollMs = 15;

}  // namespace

QRectF AspectFillSource(QSizeF frame, QSizeF view) {
  if (frame.isEmpty() || view.isEmpty()) return QRectF(QPointF(0, 0), frame);
  const double scale = std::max(view.width() / frame.width(), view.height() / frame.height());
  const QSizeF shown(view.width() / scale, view.height() / scale);
  return QRectF(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2),
                shown);
}

CameraPreview::CameraPreview(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  setAcceptedMouseButtons(Qt::NoButton);
  setAcceptHoverEvents(false);
  source_.info = [] { return camera::CameraCapture::shared().frameInfo(); };
  source_.frame = [] { return camera::CameraCapture::shared().latestFrame(); };
  timer_.setInterval(kPollMs);
  connect(&timer_, &QTimer::timeout, this, &CameraPreview::poll);
}

void CameraPreview::setSource(Source source) {
  source_ = std::move(source);
  stamp_.reset();
}

void CameraPreview::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemVisibleHasChanged || change == ItemSceneChange) {
    if (isVisible() && window() != nullptr) {
      timer_.start();
      poll();
    } else {
      timer_.stop();
    }
  }
}

void CameraPreview::poll() {
  const std::optional<camera::CameraFrameInfo> info = source_.info ? source_.info() : std::nullopt;
  if (!info.has_value() || (stamp_.has_value() && *stamp_ == info->timestamp)) return;
  std::optional<camera::CameraPicture> frame = source_.frame ? source_.frame() : std::nullopt;
  if (!frame.has_value() || frame->width <= 0 || frame->height <= 0 ||
      frame->bytesPerRow < frame->width * 4 ||
      frame->bgra.size() < static_cast<size_t>(frame->bytesPerRow) * frame->height) {
    return;
  }
  stamp_ = info->timestamp;
  // BGRA in memory is ARGB32 on little-endian machines; the copy owns the bytes.
  picture_ = QImage(frame->bgra.data(), frame->width, frame->height, frame->bytesPerRow,
                    QImage::Format_ARGB32)
                 .copy();
  newPicture_ = true;
  update();
}

QSGNode* CameraPreview::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  auto* node = static_cast<QSGSimpleTextureNode*>(old);
  if (picture_.isNull() || width() <= 0 || height() <= 0) {
    delete node;
    return nullptr;
  }
  if (node == nullptr) {
    node = new QSGSimpleTextureNode();
    node->setOwnsTexture(true);
    node->setFiltering(QSGTexture::Linear);
    newPicture_ = true;
  }
  if (newPicture_) {
    node->setTexture(window()->createTextureFromImage(picture_));
    newPicture_ = false;
    ++shown_;
    QMetaObject::invokeMethod(this, &CameraPreview::frameShown, Qt::QueuedConnection);
  }
  node->setRect(boundingRect());
  node->setSourceRect(AspectFillSource(picture_.size(), size()));
  return node;
}

}  // namespace lumora::app
