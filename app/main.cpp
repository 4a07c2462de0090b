// lumora, the desktop app. One instance per user and settings file: a second launch hands its
// arguments to the first and exits before it loads the engine.
#include <QApplication>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/desktop_reduce_motion.h"
#include "app/platform/login_items.h"
#include "app/platform/single_instance.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_launch.h"
#include "app/stores/reduce_motion.h"

using namespace lumora::app;

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  AppLaunch::nameTheApplication();
  QGuiApplication::setQuitOnLastWindowClosed(false);
  const QStringList arguments = QCoreApplication::arguments().mid(1);

  SingleInstance instance;
  if (!instance.claim(arguments)) return 0;

  ReduceMotion::shared().follow(std::make_unique<DesktopReduceMotion>(
      QDBusConnection::sessionBus(),
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
      DesktopReduceMotion::kSystemSchemas));

  XdgAutostart autostart(XdgAutostart::defaultFolder(), QCoreApplication::applicationFilePath());
  AppLaunch launch(arguments, [&autostart] {
    // Qt Quick draws with OpenGL; where no OpenGL context can be made, with its software
    // renderer. Decided here, after the icon and before the first Qt Quick window.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
      QOpenGLContext probe;
      if (!probe.create()) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return std::make_unique<AppDelegate>(NativeLib::shared(), autostart);
  });
  QObject::connect(&instance, &SingleInstance::relaunched, &launch, &AppLaunch::relaunched);
  const int code = QApplication::exec();
  // The desktop's watches go while the application still stands.
  ReduceMotion::shared().follow(nullptr);
  return code;
}
