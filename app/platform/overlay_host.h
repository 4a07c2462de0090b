// What the light store tells the on-screen light windows, and the interface those windows
// implement, so the store drives them without knowing how they are drawn.
#pragma once

#include <QSet>
#include <QString>
#include <cstdint>

namespace lumora::app {

// What an on-screen light's edge-glow window is told.
struct OverlayUpdate {
  bool visible = false;
  uint32_t colourARGB = 0;
  double thickness = 0;   // points: 20 at size 0, 200 at size 100
  double brightness = 0;  // 0..1
  friend bool operator==(const OverlayUpdate&, const OverlayUpdate&) = default;
};

// The on-screen light windows; the overlay windows implement it.
class OverlayHost {
 public:
  virtual ~OverlayHost() = default;
  // Opens and closes windows so that exactly these light ids have one.
  virtual void reconcile(const QSet<QString>& activeIds) = 0;
  virtual void update(const QString& lightId, const OverlayUpdate& update) = 0;
};

}  // namespace lumora::app
