/*
 * Reduces the readings of all lights to one summary and maps it to the name of a tray image;
 * ImageTracker passes a name on only when it differs from the last.
 */
#include "app/platform/menu_bar_icon.h"

#include <algorithm>
#include <cmath>

namespace lumora::app::MenuBarIcon {

State aggregate(const QList<LightReading>& lights) {
  State s;
  for (const LightReading& l : lights) {
    if (!l.isOn || l.availability == 0) continue;
    s.brightness = s.isOn ? std::max(s.brightness, l.brightness) : l.brightness;
    s.isOn = true;
  }
  return s;
}

int roundedBrightness(double b) {
  if (b >= 100) return 100;
  // NaN must leave before the cast, which is undefined for it. The cast truncates: 74 / 25 gives
  // 2, so 50.
  if (std::isnan(b) || b < 25) return 0;
  return static_cast<int>(b / 25) * 25;
}

QString imageName(const State& state) {
  if (!state.isOn) return QStringLiteral("MenuBarIcon-Off");
  return QStringLiteral("MenuBarIcon-") + QString::number(roundedBrightness(state.brightness));
}

std::optional<QString> ImageTracker::update(const State& state) {
  QString name = imageName(state);
  if (name == shown_) return std::nullopt;
  shown_ = name;
  return name;
}

}  // namespace lumora::app::MenuBarIcon
