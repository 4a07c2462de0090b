// The flyout on its Looks tab in a view of its own, for the Looks view tests over the stub.
#pragma once

#include <QQuickView>
#include <memory>

#include "app/flyout/flyout_model.h"
#include "app/stores/app_navigation.h"
#include "app/stores/looks_lighting_store.h"
#include "testing/qt/quick_items.h"

namespace lumora::testing {

// Chooses the Looks tab, makes Looks visible and shows the flyout's root view; null, with the
// errors logged, when it does not load or show.
inline std::unique_ptr<QQuickView> ShowLooksFlyout(app::FlyoutModel& model,
                                                   app::AppNavigation& navigation,
                                                   app::LooksLightingStore& looks) {
  model.chooseTab(QStringLiteral("looks"));
  if (model.tab() != QStringLiteral("looks")) return nullptr;
  navigation.setFlyoutVisible(true);
  looks.setLooksVisible(true, &navigation);
  auto view = std::make_unique<QQuickView>();
  if (!ShowFlyoutView(*view, &model)) return nullptr;
  return view;
}

}  // namespace lumora::testing
