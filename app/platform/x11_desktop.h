// The few X11 window-manager hints the app needs: the current desktop changing, a window shown on
// all desktops, and whether a compositing manager runs (and when one starts or stops). Nothing
// happens on another platform.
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
  // An X11 connection on a Wayland session: the X server is XWayland.
  static bool throughXWayland();
  // Whether a window's see-through pixels show what lies beneath it: off X11, under XWayland
  // (whose windows the Wayland compositor composes) or with a compositing manager. Otherwise the
  // X server shows them black.
  static bool showsSeeThrough();

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 signals:
  // The root window's _NET_CURRENT_DESKTOP changed.
  void desktopChanged();
  // The owner of _NET_WM_CM_S<screen> changed: a compositing manager started or stopped.
  void compositorChanged();

 private:
  // Makes sure the root window's property changes reach the app.
  void listen();
  // Makes sure the compositor selection's changes of owner reach the app (XFixes).
  void watchCompositor();

  uint32_t currentDesktopAtom_ = 0;
  uint32_t root_ = 0;
  // The XFixes selection-notify event's code; 0 without XFixes.
  uint8_t selectionNotify_ = 0;
};

}  // namespace lumora::app
