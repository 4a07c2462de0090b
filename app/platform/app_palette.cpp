#include "app/platform/app_palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

namespace lumora::app {

AppPalette::AppPalette(QObject* parent) : QObject(parent) {
  if (qApp != nullptr) qApp->installEventFilter(this);
  refresh();
}

void AppPalette::setPreference(AppThemePreference preference) {
  preference_ = preference;
  refresh();
}

QColor AppPalette::window() const {
  return dark_ ? QColor(0x1e, 0x1e, 0x20) : QColor(0xf6, 0xf6, 0xf7);
}

QColor AppPalette::text() const {
  return dark_ ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1c, 0x1c, 0x1e);
}

bool AppPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) refresh();
  return QObject::eventFilter(watched, event);
}

void AppPalette::refresh() {
  bool dark = preference_ == AppThemePreference::dark;
  if (preference_ == AppThemePreference::system) {
    dark = qobject_cast<QGuiApplication*>(qApp) != nullptr &&
           QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
  }
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
}

}  // namespace lumora::app
