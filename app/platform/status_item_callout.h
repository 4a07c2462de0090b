// A small frameless window under the tray icon that says where the app lives. It is shown only
// where the icon's geometry is known, and closes after 8 s, from its button, or when the icon
// moves; the app delegate also closes it on a tray click and when the flyout shows.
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
  // Where the icon is now; an invalid rectangle when it is not known.
  using IconGeometry = std::function<QRect()>;

  // None when the icon's geometry is not known or lies outside every screen.
  static StatusItemCallout* show(const QIcon& icon, IconGeometry geometry,
                                 int timeoutMs = kTimeoutMs);

  // Closes it and stops its timers; safe more than once.
  void close();
  bool isClosed() const { return closed_; }
  QToolButton* dismissButton() const { return dismiss_; }

 signals:
  void closedByItself();

 private:
  StatusItemCallout(const QIcon& icon, IconGeometry geometry, QRect at, int timeoutMs);
  void placeUnder(QRect icon);

  IconGeometry geometry_;
  QRect iconAt_;
  QToolButton* dismiss_ = nullptr;
  QTimer timeout_;
  QTimer moved_;
  bool closed_ = false;
};

}  // namespace lumora::app
