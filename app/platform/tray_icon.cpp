#include "app/platform/tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QTimer>

#include "app/engine/native_lib.h"

namespace lumora::app {

TrayIcon::TrayIcon(MenuFiller filler, QObject* parent)
    : QObject(parent), filler_(std::move(filler)), statusNotifier_(statusNotifierHostRegistered()) {
  tray_.setToolTip(QStringLiteral("Lumora"));
  // A StatusNotifierItem host gets the menu over dbusmenu, so it is set before the icon shows.
  // An XEmbed icon would pop it up itself while the flyout still has focus, and the focus change
  // closes it again at once: there the flyout closes first and the menu opens a turn later.
  if (statusNotifier_) tray_.setContextMenu(&menu_);
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    // A host that shows the menu itself gets an empty one while it is held.
    if (menuHeld()) {
      menu_.clear();
      return;
    }
    emit menuOpening();
    NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                   QStringLiteral("the status item's menu opened"));
    rebuildMenu();
  });
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A second click soon after the first arrives as a double click, and is a click all the same.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) emit clicked();
    if (why == QSystemTrayIcon::Context && !statusNotifier_ && !menuHeld()) {
      emit menuOpening();
      const QPoint at = QCursor::pos();
      QTimer::singleShot(0, this, [this, at] { menu_.popup(at); });
    }
  });
  setSummary({});
  rebuildMenu();
}

QString TrayIcon::imagePath(const QString& name, bool darkPanel) {
  return QStringLiteral(":/lumora/icons/%1-%2.svg")
      .arg(name, darkPanel ? QStringLiteral("dark") : QStringLiteral("light"));
}

bool TrayIcon::statusNotifierHostRegistered() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || bus.interface() == nullptr) return false;
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  if (!bus.interface()->isServiceRegistered(watcher)) return false;
  QDBusInterface iface(watcher, QStringLiteral("/StatusNotifierWatcher"), watcher, bus);
  return iface.property("IsStatusNotifierHostRegistered").toBool();
}

void TrayIcon::setMenuFiller(MenuFiller filler) {
  filler_ = std::move(filler);
  rebuildMenu();
}

void TrayIcon::show() { tray_.show(); }

void TrayIcon::setSummary(const MenuBarIcon::State& state) {
  const auto name = tracker_.update(state);
  if (!name) return;
  imageName_ = *name;
  applyImage();
  emit imageChanged(imageName_);
}

void TrayIcon::setDarkPanel(bool dark) {
  if (dark == darkPanel_) return;
  darkPanel_ = dark;
  applyImage();
}

void TrayIcon::followPanel(const AppPalette& palette) {
  setDarkPanel(palette.dark());
  connect(&palette, &AppPalette::changed, this, [this, &palette] { setDarkPanel(palette.dark()); });
}

void TrayIcon::applyImage() { tray_.setIcon(QIcon(imagePath(imageName_, darkPanel_))); }

void TrayIcon::rebuildMenu() {
  if (filler_) {
    filler_(menu_);
  } else {
    menu_.clear();
  }
}

}  // namespace lumora::app
