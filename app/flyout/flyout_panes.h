// The flyout's panes as a list: each registers once (its tab, title, QML component, height rule
// and whether its tab shows), and the tab bar, the pane heights and the stack of panes follow it.
// A pane's area registers it at static initialisation with a `FlyoutPaneRegistration`.
#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

#include "app/flyout/pane_heights.h"
#include "app/stores/app_navigation.h"

namespace lumora::app {

class FlyoutModel;

struct FlyoutPane {
  AppNavigation::FlyoutTab tab = AppNavigation::FlyoutTab::lights;
  QString key;    // the tab's name in QML: "lights"
  QString title;  // shown on the tab
  // Made once with the required properties `flyout` (FlyoutModel) and `effectPicker`.
  QUrl component;
  PaneHeights::Rule height = nullptr;
  // Whether the tab shows; null: always.
  std::function<bool(const FlyoutModel&)> shows;
  // Built each time its tab shows and gone while another shows; else kept from the start.
  bool builtWhileShown = false;
};

class FlyoutPanes {
 public:
  static FlyoutPanes& shared();
  // Kept in the tabs' order; a second registration of a tab replaces the first.
  void add(FlyoutPane pane);
  const std::vector<FlyoutPane>& all() const { return panes_; }
  const FlyoutPane* find(AppNavigation::FlyoutTab tab) const;
  const FlyoutPane* find(const QString& key) const;

 private:
  std::vector<FlyoutPane> panes_;
};

struct FlyoutPaneRegistration {
  explicit FlyoutPaneRegistration(FlyoutPane pane) { FlyoutPanes::shared().add(std::move(pane)); }
};

}  // namespace lumora::app
