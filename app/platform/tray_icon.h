// The tray icon: a QSystemTrayIcon (a StatusNotifierItem where a host is registered, else XEmbed)
// showing the lights' summary, with the general menu rebuilt each time it opens.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>

#include "app/engine/native_lib.h"
#include "app/platform/app_palette.h"
#include "app/platform/menu_bar_icon.h"

namespace lumora::app {

class TrayIcon : public QObject {
  Q_OBJECT

 public:
  // Fills the general menu (cleared first); called each time the menu opens.
  using MenuFiller = std::function<void(QMenu&)>;
  explicit TrayIcon(MenuFiller filler, QObject* parent = nullptr);

  // The resource path of an image: the light variant (dark glyph) for light panels.
  static QString imagePath(const QString& name, bool darkPanel);

  // Whether a StatusNotifierItem host is registered, as Qt judges it when it makes the icon;
  // otherwise the icon is an XEmbed one.
  static bool statusNotifierHostRegistered();
  // Replaces the filler and rebuilds the menu with it.
  void setMenuFiller(MenuFiller filler);
  // While this answers true a right click does nothing (a measurement holds the flyout).
  void setMenuHeld(std::function<bool()> held) { menuHeld_ = std::move(held); }
  void show();
  // Changes the image only when the summary gives another one.
  void setSummary(const MenuBarIcon::State& state);
  // Follows the panel's colours; the image shown stays the same name.
  void setDarkPanel(bool dark);
  // Takes the variant from `palette`, now and on each of its changes.
  void followPanel(const AppPalette& palette);
  const QString& imageName() const { return imageName_; }
  QRect geometry() const { return tray_.geometry(); }
  QIcon icon() const { return tray_.icon(); }
  QMenu* menu() { return &menu_; }
  bool usesStatusNotifier() const { return statusNotifier_; }

 signals:
  // A left click (or Activate over D-Bus).
  void clicked();
  void imageChanged(const QString& name);
  // The menu is about to open: the flyout closes first.
  void menuOpening();

 private:
  void rebuildMenu();
  void applyImage();

  bool menuHeld() const { return menuHeld_ && menuHeld_(); }

  MenuFiller filler_;
  std::function<bool()> menuHeld_;
  QSystemTrayIcon tray_;
  QMenu menu_;
  MenuBarIcon::ImageTracker tracker_;
  QString imageName_;
  bool darkPanel_ = false;
  bool statusNotifier_ = false;
};

}  // namespace lumora::app
