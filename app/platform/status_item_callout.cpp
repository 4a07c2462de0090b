#include "app/platform/status_item_callout.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdlib>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {
namespace {

// The icon has no signal for moving, so its geometry is looked at while the callout shows.
constexpr int kMovedCheckMs = 250;
// Presses in other programs are seen by looking at the pointer's buttons this often, which
// needs no pointer grab: a grab would take the click from the program it was meant for.
constexpr int kPressCheckMs = 30;

bool onAScreen(QRect r) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->geometry().contains(r)) return true;
  }
  return false;
}

xcb_connection_t* x11Connection() {
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 != nullptr ? x11->connection() : nullptr;
}

// Whether a button of the pointer is down now, anywhere on the X server; none off X11.
std::optional<bool> pointerButtonDown() {
  xcb_connection_t* c = x11Connection();
  if (c == nullptr) return std::nullopt;
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  if (screen == nullptr) return std::nullopt;
  xcb_query_pointer_reply_t* reply =
      xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
  if (reply == nullptr) return std::nullopt;
  const bool down =
      (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3)) != 0;
  std::free(reply);
  return down;
}

}  // namespace

StatusItemCallout* StatusItemCallout::show(const QIcon& icon, IconGeometry geometry, int timeoutMs,
                                           const QIcon& dismissIcon) {
  const QRect at = geometry ? geometry() : QRect();
  if (!at.isValid() || !onAScreen(at)) return nullptr;
  auto* callout = new StatusItemCallout(icon, std::move(geometry), at, timeoutMs, dismissIcon);
  callout->QWidget::show();
  NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                 QStringLiteral("the menu-bar callout shows"));
  return callout;
}

StatusItemCallout::StatusItemCallout(const QIcon& icon, IconGeometry geometry, QRect at,
                                     int timeoutMs, const QIcon& dismissIcon)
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
  auto* title = new QLabel(kTitle, this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* subtitle = new QLabel(kMessage, this);
  subtitle->setForegroundRole(QPalette::PlaceholderText);
  dismiss_ = new QToolButton(this);
  if (dismissIcon.isNull()) {
    dismiss_->setText(QStringLiteral("\u2715"));
  } else {
    dismiss_->setIcon(dismissIcon);
    dismiss_->setIconSize(QSize(kDismissSymbolSize, kDismissSymbolSize));
    dismiss_->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  dismiss_->setAutoRaise(true);
  dismiss_->setFixedSize(24, 24);
  dismiss_->setAccessibleName(QStringLiteral("Dismiss callout"));
  dismiss_->setToolTip(QStringLiteral("Dismiss"));
  connect(dismiss_, &QToolButton::clicked, this, &StatusItemCallout::closeByItself);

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
  connect(&timeout_, &QTimer::timeout, this, &StatusItemCallout::closeByItself);
  timeout_.start(timeoutMs);
  connect(&moved_, &QTimer::timeout, this, [this] {
    if (geometry_ && geometry_() != iconAt_) closeByItself();
  });
  moved_.start(kMovedCheckMs);
  // A press in one of the app's windows is seen as an event; one anywhere else on X11 by the
  // pointer's buttons going down.
  qApp->installEventFilter(this);
  if (const std::optional<bool> down = pointerButtonDown()) {
    buttonDown_ = *down;
    connect(&pressed_, &QTimer::timeout, this, [this] {
      const std::optional<bool> down = pointerButtonDown();
      if (!down) return;
      if (*down && !buttonDown_) {
        closeByItself();
        return;
      }
      buttonDown_ = *down;
    });
    pressed_.start(kPressCheckMs);
  }
}

bool StatusItemCallout::eventFilter(QObject* watched, QEvent* event) {
  // Each press reaches its window before any widget in it, so windows alone are looked at.
  if (event->type() == QEvent::MouseButtonPress && !closed_ && watched->isWindowType()) {
    const auto* press = static_cast<QMouseEvent*>(event);
    const bool onDismiss =
        watched == windowHandle() && dismiss_->geometry().contains(press->position().toPoint());
    // The dismiss button's own click closes it.
    if (!onDismiss) closeByItself();
  }
  return QWidget::eventFilter(watched, event);
}

void StatusItemCallout::closeByItself() {
  if (closed_) return;
  close();
  emit closedByItself();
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
  pressed_.stop();
  qApp->removeEventFilter(this);
  QWidget::close();
}

}  // namespace lumora::app
