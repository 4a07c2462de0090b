#include "app/shell/tray_icon.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "app/flyout/all_lights_glyph.h"
#include "app/flyout/more_menu.h"
#include "app/stores/all_lights_store.h"

namespace lumora::app {

TrayIcon::TrayIcon(const NativeLib& native, std::function<bool()> onboarding, QObject* parent)
    : QObject(parent),
      native_(native),
      onboarding_(std::move(onboarding)),
      statusNotifier_(statusNotifierHostRegistered()) {
  tray_.setToolTip(QStringLiteral("Lumora"));
  // A StatusNotifierItem host gets the menu over dbusmenu, so it is set before the icon shows.
  // An XEmbed icon would pop it up itself while the flyout still has focus, and the focus change
  // closes it again at once: there the flyout closes first and the menu opens a turn later.
  if (statusNotifier_) tray_.setContextMenu(&menu_);
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    emit menuOpening();
    NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                   QStringLiteral("the status item's menu opened"));
    rebuildMenu();
  });
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // A second click soon after the first arrives as a double click, and is a click all the same.
    if (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) emit clicked();
    if (why == QSystemTrayIcon::Context && !statusNotifier_) {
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

void TrayIcon::applyImage() { tray_.setIcon(QIcon(imagePath(imageName_, darkPanel_))); }

void TrayIcon::rebuildMenu() {
  fillMenu(menu_, moreMenuEntries(native_, onboarding_ && onboarding_(), true, allLights_), this,
           allLights_);
}

void TrayIcon::fillMenu(QMenu& menu, const QList<MoreMenuEntry>& entries, QObject* context,
                        AllLightsStore* allLights) {
  menu.clear();
  for (const MoreMenuEntry& entry : entries) {
    switch (entry.kind) {
      case MoreMenuEntry::Kind::separator:
        menu.addSeparator();
        break;
      case MoreMenuEntry::Kind::link: {
        QAction* action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        const QUrl url = entry.url;
        connect(action, &QAction::triggered, context, [url] { QDesktopServices::openUrl(url); });
        break;
      }
      case MoreMenuEntry::Kind::lightSwitch: {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal scale = screen != nullptr ? screen->devicePixelRatio() : 2.0;
        QAction* action = menu.addAction(
            AllLightsGlyph::menuImage(entry.restores, menu.palette().color(QPalette::Text), scale),
            entry.title);
        action->setEnabled(entry.enabled);
        action->setObjectName(QStringLiteral("lights.toggleAll"));
        QPointer<AllLightsStore> store(allLights);
        connect(action, &QAction::triggered, context, [store] {
          if (store != nullptr) store->toggle(NativeLib::ToggleSource::menuBar);
        });
        break;
      }
      case MoreMenuEntry::Kind::quit: {
        QAction* action = menu.addAction(entry.title);
        // Quit runs through aboutToQuit, which holds the quit sequence.
        connect(action, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        break;
      }
    }
  }
}

}  // namespace lumora::app
