#include "app/flyout/pane_heights.h"

#include <algorithm>

namespace lumora::app {

double PaneHeights::clamp(double h) { return std::min(std::max(h, kSmallest), kCap); }

bool PaneHeights::take(Field field, double height, bool animated) {
  const bool animates = animated && shown_.has_value();
  switch (field) {
    case Field::lightList:
      lightList_ = height;
      break;
    case Field::notice:
      notice_ = height;
      break;
    case Field::scenes:
      scenes_ = height;
      break;
    case Field::editor:
      editor_ = height;
      break;
    case Field::looks:
      looks_ = height;
      break;
  }
  return animates;
}

std::optional<double> PaneHeights::measured(const Inputs& in) const {
  switch (in.tab) {
    case Tab::looks:
      if (in.isMeasuring) return kMeasuringLooks;
      return looks_ ? clamp(*looks_) : kCap;
    case Tab::lights:
      if (in.hasNoLights) return clamp(kEmpty);
      if (!lightList_) return std::nullopt;
      return clamp(*lightList_ + (in.showsNotice ? notice_ : 0));
    case Tab::scenes: {
      const std::optional<double> h = in.isEditingScene ? editor_ : scenes_;
      if (!h) return std::nullopt;
      return clamp(*h);
    }
  }
  return std::nullopt;
}

double PaneHeights::paneHeight(const Inputs& in) {
  if (const auto m = measured(in)) {
    shown_ = *m;
    return *m;
  }
  return shown_.value_or(kCap);
}

double PaneHeights::ownHeight(std::optional<double> report, const Inputs& in) {
  return report ? clamp(*report) : paneHeight(in);
}

}  // namespace lumora::app
