// A small frameless window under the tray icon that says where the app lives. It is shown only
// where the icon's geometry is known, and closes after 8 s, on a mouse press anywhere (in the
// app's windows; elsewhere on X11), from its button, or when the icon moves; the app delegate
// also closes it on a tray click and when the flyout shows.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace lumora::app {

class StatusItemCallout : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTimeoutMs = 8000;
  static constexpr int kDismissSymbolSize = 16;
  static inline const QString kTitle = QStringLiteral("Lumora lives here");
  static inline const QString kMessage = QStringLiteral("Click this icon to open Lumora.");
  // Where the icon is now; an invalid rectangle when it is not known.
  using IconGeometry = std::function<QRect()>;

  // None when the icon's geometry is not known or lies outside every screen. `dismissIcon` is
  // the dismiss button's symbol.
  static StatusItemCallout* show(const QIcon& icon, IconGeometry geometry,
                                 int timeoutMs = kTimeoutMs, const QIcon& dismissIcon = {});

  // Closes it and stops its timers; safe more than once.
  void close();
  bool isClosed() const { return closed_; }
  QToolButton* dismissButton() const { return dismiss_; }

 signals:
  void closedByItself();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void closeByItself();
  StatusItemCallout(const QIcon& icon, IconGeometry geometry, QRect at, int timeoutMs,
                    const QIcon& dismissIcon);
  void placeUnder(QRect icon);

  IconGeometry geometry_;
  QRect iconAt_;
  QToolButton* dismiss_ = nullptr;
  QTimer timeout_;
  QTimer moved_;
  QTimer pressed_;
  bool buttonDown_ = false;
  bool closed_ = false;
};

}  // namespace lumora::app
