// The tray icon's summary of all lights and the name of the image it shows for it.
#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

namespace lumora::app::MenuBarIcon {

struct State {
  bool isOn = false;
  double brightness = 0;  // the brightest counted light's, 0 when none counts
  friend bool operator==(const State&, const State&) = default;
};

struct LightReading {
  int32_t availability = 0;
  bool isOn = false;
  double brightness = 0;
};

// Counts the lights that are on and not offline (availability 0); connecting ones count.
State aggregate(const QList<LightReading>& lights);
// 100 from 100 on, 0 below 25 (and for NaN), else the whole quarter: 25, 50 or 75.
int roundedBrightness(double brightness);
// "MenuBarIcon-Off", or "MenuBarIcon-" and the rounded brightness.
QString imageName(const State& state);

// Remembers the image shown so that a summary with the same image changes nothing.
class ImageTracker {
 public:
  // The image name to show now, nothing when it is the one already shown.
  std::optional<QString> update(const State& state);

 private:
  QString shown_;
};

}  // namespace lumora::app::MenuBarIcon
