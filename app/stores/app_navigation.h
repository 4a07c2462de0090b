// Which flyout tab is selected, whether the flyout is shown, and whether its next opening
// returns to the Looks tab.
#pragma once

#include <QObject>
#include <functional>

namespace lumora::app {

class AppNavigation : public QObject {
  Q_OBJECT
  Q_PROPERTY(FlyoutTab flyoutTab READ flyoutTab WRITE setFlyoutTab NOTIFY flyoutTabChanged)
  Q_PROPERTY(
      bool flyoutVisible READ flyoutVisible WRITE setFlyoutVisible NOTIFY flyoutVisibleChanged)
  Q_PROPERTY(bool showsLooks READ showsLooks NOTIFY showsLooksChanged)

 public:
  enum class FlyoutTab { looks, lights, scenes };
  Q_ENUM(FlyoutTab)

  // `usbNeedsAttention`: whether a USB light needs the user's attention (the USB access store).
  explicit AppNavigation(
      std::function<bool()> usbNeedsAttention = [] { return false; }, QObject* parent = nullptr);

  FlyoutTab flyoutTab() const { return tab_; }
  void setFlyoutTab(FlyoutTab tab);
  bool flyoutVisible() const { return visible_; }
  void setFlyoutVisible(bool visible);
  bool reopenOnLooks() const { return reopenOnLooks_; }
  bool showsLooks() const;

  // The flyout has closed; `usedLooks`: the Looks tab was in use, so the next opening returns
  // to it.
  void dismissFlyout(bool usedLooks);
  // Whether a USB light needs attention changed: Looks shows or hides with it.
  void usbAttentionChanged() { emit showsLooksChanged(); }

 signals:
  void flyoutTabChanged();
  void flyoutVisibleChanged();
  void showsLooksChanged();

 private:
  std::function<bool()> usbNeedsAttention_;
  FlyoutTab tab_ = FlyoutTab::lights;
  bool reopenOnLooks_ = false;
  bool visible_ = false;
};

}  // namespace lumora::app
