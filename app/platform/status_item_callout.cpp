#include "app/platform/status_item_callout.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

// The icon has no signal for moving, so its geometry is looked at while the callout shows.
constexpr int kMovedCheckMs = 250;

bool onAScreen(QRect r) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(r)) return true;
  }
  return false;
}

}  // namespace

StatusItemCallout* StatusItemCallout::show(const QIcon& icon, IconGeometry geometry,
                                           int timeoutMs) {
  const QRect at = geometry ? geometry() : QRect();
  if (!at.isValid() || !onAScreen(at)) return nullptr;
  auto* callout = new StatusItemCallout(icon, std::move(geometry), at, timeoutMs);
  callout->QWidget::show();
  NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                 QStringLiteral("the menu-bar callout shows"));
  return callout;
}

StatusItemCallout::StatusItemCallout(const QIcon& icon, IconGeometry geometry, QRect at,
                                     int timeoutMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      geometry_(std::move(geometry)),
      iconAt_(at) {
  setAttribute(Qt::WA_DeleteOnClose);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setObjectName(QStringLiteral("callout"));

  auto* image = new QLabel(this);
  image->setPixmap(icon.pixmap(24, 24));
  image->setAccessibleName(QString());
  auto* title = new QLabel(QStringLiteral("Lumora lives here"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* subtitle = new QLabel(QStringLiteral("Click this icon to open Lumora."), this);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  dismiss_ = new QToolButton(this);
  dismiss_->setText(QStringLiteral("\u2715"));
  dismiss_->setAutoRaise(true);
  dismiss_->setFixedSize(24, 24);
  dismiss_->setAccessibleName(QStringLiteral("Dismiss callout"));
  dismiss_->setToolTip(QStringLiteral("Dismiss"));
  connect(dismiss_, &QToolButton::clicked, this, [this] {
    close();
    emit closedByItself();
  });

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  texts->addWidget(title);
  texts->addWidget(subtitle);
  auto* row = new QHBoxLayout(this);
  row->setSpacing(10);
  row->setContentsMargins(14, 16, 14, 16);
  row->addWidget(image, 0, Qt::AlignVCenter);
  row->addLayout(texts);
  row->addWidget(dismiss_, 0, Qt::AlignVCenter);
  adjustSize();
  placeUnder(at);

  timeout_.setSingleShot(true);
  connect(&timeout_, &QTimer::timeout, this, [this] {
    close();
    emit closedByItself();
  });
  timeout_.start(timeoutMs);
  connect(&moved_, &QTimer::timeout, this, [this] {
    if (geometry_ && geometry_() != iconAt_) {
      close();
      emit closedByItself();
    }
  });
  moved_.start(kMovedCheckMs);
}

void StatusItemCallout::placeUnder(QRect icon) {
  QScreen* screen = QGuiApplication::screenAt(icon.center());
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  int x = icon.center().x() - width() / 2;
  int y = icon.bottom() + 1;
  if (area.isValid()) {
    x = std::min(std::max(x, area.left() + 8), area.right() - 8 - width());
    if (icon.center().y() > area.center().y()) y = icon.top() - height();
  }
  move(x, y);
}

void StatusItemCallout::close() {
  if (closed_) return;
  closed_ = true;
  timeout_.stop();
  moved_.stop();
  QWidget::close();
}

}  // namespace lumora::app
