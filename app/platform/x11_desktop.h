// The few X11 window-manager hints the app needs: the current desktop changing, a window shown on
// all desktops, and whether a compositing manager runs. Nothing happens on another platform.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

class QWindow;

namespace lumora::app {

class X11Desktop : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit X11Desktop(QObject* parent = nullptr);
  ~X11Desktop() override;

  static bool available();

  // _NET_WM_DESKTOP of the window: every desktop, or the current one.
  static void setOnAllDesktops(QWindow* window, bool all);

  // Whether a compositing manager owns _NET_WM_CM_S<screen> (asked of the server each time, so
  // it follows one that starts or stops); true off X11, where there is nothing to make up for.
  static bool composited();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  // The root window's _NET_CURRENT_DESKTOP changed.
  void desktopChanged();

 private:
  // Makes sure the root window's property changes reach the app.
  void listen();

  uint32_t currentDesktopAtom_ = 0;
  uint32_t root_ = 0;
};

}  // namespace lumora::app
