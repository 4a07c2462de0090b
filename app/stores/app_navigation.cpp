/*
 * Keeps the flyout's tab and visibility and derives from them, with the USB callback, whether
 * Looks is on screen. A changed tab or visibility also announces that derived value, even when it
 * comes out the same.
 */
#include "app/stores/app_navigation.h"

namespace lumora::app {

AppNavigation::AppNavigation(std::function<bool()> usbNeedsAttention, QObject* parent)
    : QObject(parent), usbNeedsAttention_(std::move(usbNeedsAttention)) {}

void AppNavigation::setFlyoutTab(FlyoutTab tab) {
  if (tab == tab_) return;
  tab_ = tab;
  emit flyoutTabChanged();
  emit showsLooksChanged();
}

void AppNavigation::setFlyoutVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  emit flyoutVisibleChanged();
  emit showsLooksChanged();
}

bool AppNavigation::showsLooks() const {
  return visible_ && tab_ == FlyoutTab::looks && !usbNeedsAttention_();
}

void AppNavigation::dismissFlyout(bool usedLooks) {
  if (!visible_) return;
  // Decided before hiding; a call while already hidden returns above and keeps the earlier answer.
  reopenOnLooks_ = tab_ == FlyoutTab::looks && usedLooks;
  setFlyoutVisible(false);
}

}  // namespace lumora::app
