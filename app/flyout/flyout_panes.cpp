#include "app/flyout/flyout_panes.h"

#include <algorithm>

namespace lumora::app {

FlyoutPanes& FlyoutPanes::shared() {
  static FlyoutPanes panes;
  return panes;
}

void FlyoutPanes::add(FlyoutPane pane) {
  const auto same = std::find_if(panes_.begin(), panes_.end(),
                                 [&](const FlyoutPane& p) { return p.tab == pane.tab; });
  if (same != panes_.end()) panes_.erase(same);
  const auto after = std::find_if(panes_.begin(), panes_.end(), [&](const FlyoutPane& p) {
    return static_cast<int>(p.tab) > static_cast<int>(pane.tab);
  });
  panes_.insert(after, std::move(pane));
}

const FlyoutPane* FlyoutPanes::find(AppNavigation::FlyoutTab tab) const {
  for (const FlyoutPane& pane : panes_) {
    if (pane.tab == tab) return &pane;
  }
  return nullptr;
}

const FlyoutPane* FlyoutPanes::find(const QString& key) const {
  for (const FlyoutPane& pane : panes_) {
    if (pane.key == key) return &pane;
  }
  return nullptr;
}

}  // namespace lumora::app
