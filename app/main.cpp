// lumora, the desktop app. One instance per user and settings file: a second launch hands its
// arguments to the first and exits before it loads the engine.
#include <QApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QTimer>

#include "app/engine/native_lib.h"
#include "app/platform/login_items.h"
#include "app/platform/quit_signals.h"
#include "app/platform/single_instance.h"
#include "app/shell/app_delegate.h"

using namespace lumora::app;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Lumora"));
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const QStringList arguments = QCoreApplication::arguments().mid(1);
  // Qt Quick draws with OpenGL; where no OpenGL context can be made, with its software renderer.
  if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
    QOpenGLContext probe;
    if (!probe.create()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  }

  SingleInstance instance;
  if (!instance.claim(arguments)) return 0;

  QuitSignals signals_;
  QObject::connect(&signals_, &QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });

  XdgAutostart autostart(XdgAutostart::defaultFolder(), QCoreApplication::applicationFilePath());
  AppDelegate delegate(NativeLib::shared(), autostart);
  QObject::connect(&instance, &SingleInstance::relaunched, &delegate, &AppDelegate::relaunched);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);

  delegate.willFinishLaunching();
  QTimer::singleShot(0, &delegate, [&] { delegate.didFinishLaunching(arguments); });
  return QApplication::exec();
}
