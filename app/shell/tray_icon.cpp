#include "app/shell/tray_icon.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "app/flyout/more_menu.h"

namespace lumora::app {

TrayIcon::TrayIcon(const NativeLib& native, std::function<bool()> onboarding, QObject* parent)
    : QObject(parent), native_(native), onboarding_(std::move(onboarding)) {
  tray_.setToolTip(QStringLiteral("Lumora"));
  // The menu is set before the icon shows so that a StatusNotifierItem host gets it over dbusmenu.
  tray_.setContextMenu(&menu_);
  connect(&menu_, &QMenu::aboutToShow, this, [this] {
    emit menuOpening();
    NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"),
                   QStringLiteral("the status item's menu opened"));
    rebuildMenu();
  });
  connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    if (why == QSystemTrayIcon::Trigger) emit clicked();
  });
  setSummary({});
  rebuildMenu();
}

QString TrayIcon::imagePath(const QString& name, bool darkPanel) {
  return QStringLiteral(":/lumora/icons/%1-%2.svg")
      .arg(name, darkPanel ? QStringLiteral("dark") : QStringLiteral("light"));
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
  menu_.clear();
  for (const MoreMenuEntry& entry : moreMenuEntries(native_, onboarding_ && onboarding_(), true)) {
    switch (entry.kind) {
      case MoreMenuEntry::Kind::separator:
        menu_.addSeparator();
        break;
      case MoreMenuEntry::Kind::link: {
        QAction* action = menu_.addAction(entry.title);
        action->setEnabled(entry.enabled);
        const QUrl url = entry.url;
        connect(action, &QAction::triggered, this, [url] { QDesktopServices::openUrl(url); });
        break;
      }
      case MoreMenuEntry::Kind::quit: {
        QAction* action = menu_.addAction(entry.title);
        // Quit runs through aboutToQuit, which holds the quit sequence.
        connect(action, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        break;
      }
    }
  }
}

}  // namespace lumora::app
