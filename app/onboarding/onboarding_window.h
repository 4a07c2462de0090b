// The onboarding window's owner: opens it (or brings it forward) while onboarding is needed and
// runs the finish sequence. Installed as the app's OnboardingController. Main thread only.
#pragma once

#include <QPointer>
#include <QQuickView>

#include "app/onboarding/onboarding_model.h"
#include "app/stores/app_windows.h"

namespace lumora::app {

class OnboardingWindow : public OnboardingController {
 public:
  void present() override;
  bool hasWindow() const { return window_ != nullptr; }
  QQuickView* window() const { return window_; }
  OnboardingModel* model() const { return model_; }

  // Writes "Onboarding_Finished", closes the window, checks in, and runs `onFinished` on the next
  // event-loop turn.
  void finish();

 private:
  void closed();

  QPointer<QQuickView> window_;
  QPointer<OnboardingModel> model_;
};

}  // namespace lumora::app
