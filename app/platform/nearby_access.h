// Local-network access. Linux asks no permission for the local network, so there is no prompt
// to trigger and nothing to probe: a request answers at once and a check answers `allowed`.
#pragma once

#include <functional>

namespace lumora::app {

enum class PermissionAnswer { unknown, allowed, refused };

class NearbyAccess {
 public:
  // Whether onboarding asked in this run.
  static bool localNetworkRequested();
  static void requestLocalNetwork(const std::function<void()>& answer);
  // The lights' start ends any prompt browser; there is none here.
  static void stopPromptBrowser() {}

 private:
  static bool requested_;
};

class LocalNetworkCheck {
 public:
  explicit LocalNetworkCheck(std::function<void(PermissionAnswer)> done) : done_(std::move(done)) {}
  // Answers once.
  void start();

 private:
  std::function<void(PermissionAnswer)> done_;
};

}  // namespace lumora::app
