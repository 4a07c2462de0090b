// The software-update coordinator: whether updating is possible at all, which feed the updater
// reads (release, stage or the test feed while it answers), and the small state the menus and
// the Updates section draw. One instance for the app; main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

#include "app/settings/update_backend.h"
#include "app/stores/app_windows.h"

class QNetworkAccessManager;

namespace lumora::app {

// The build's update information (CMake cache variables, empty by default: updating is off).
struct UpdateBuildInfo {
  QString feedURL;       // "LMFeedURL"
  QString stageFeedURL;  // "LMStageFeedURL"
  QString testFeedURL;   // "LMTestFeedURL"
  QString publicKey;     // "LMUpdatePublicKey", base64 of the Ed25519 key
  QString version;       // the app's short version
  static UpdateBuildInfo current();
};

class AppUpdater : public UpdateCoordinator, public UpdateBackendDelegate {
  Q_OBJECT
 public:
  using BackendFactory = std::function<std::unique_ptr<UpdateBackend>(const QString& publicKey)>;
  static constexpr int kProbeTimeoutMs = 15000;
  static constexpr int kReprobeIntervalMs = 3600 * 1000;

  // `stageVariable` is the value of LUMORA_USE_STAGE_UPDATES (none when unset).
  AppUpdater(UpdateBuildInfo info, std::optional<QString> stageVariable, BackendFactory factory,
             QObject* parent = nullptr);
  ~AppUpdater() override;
  // The app's instance over its build information and no backend of its own yet.
  static AppUpdater& shared();
  // The app's backend: none is built in yet, so updating stays off.
  static void setBackendFactory(BackendFactory factory);

  void start() override;
  State state() const override { return state_; }
  QString stateVersion() const override { return stateVersion_; }
  bool canCheckForUpdates() const { return canCheck_; }
  std::optional<bool> testFeedReachable() const { return testFeedReachable_; }
  bool usesStageFeed() const { return usesStageFeed_; }
  std::optional<QString> feedURL() const { return feedURL_; }
  std::optional<QUrl> testFeedURL() const { return testFeedURL_; }
  QString userAgent() const;
  // The framework's updater, null until `start` made it.
  UpdateBackend* controller() const { return controller_.get(); }
  bool hasInstallNow() const { return static_cast<bool>(installNow_); }
  void installNow() {
    if (installNow_) installNow_();
  }
  // The Updates section's automatic-download switch.
  void setAutomaticallyDownloadsUpdates(bool on);
  void checkForUpdates();
  // Runs the test-feed probe, or waits for the running one; `done` gets whether reachability
  // changed.
  void probeTestFeed(std::function<void(bool)> done);
  // The hourly timer's action.
  void reprobe();
  bool hasProbeTimer() const { return probeTimer_ != nullptr; }
  int probesSent() const { return probesSent_; }

  // UpdateBackendDelegate
  std::optional<QString> feedURLString() override;
  bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
  void didFinishUpdateCycle(const std::optional<UpdateError>& error) override;
  void didAbort(const UpdateError& error) override;
  bool supportsGentleScheduledUpdateReminders() override { return true; }
  bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) override;
  void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item,
                               bool userInitiated) override;
  void willFinishUpdateSession() override;

 private:
  void setState(State state, const QString& version);
  void runProbe(std::function<void(bool)> done);
  void bringAppForward();

  UpdateBuildInfo info_;
  BackendFactory factory_;
  bool usesStageFeed_ = false;
  std::optional<QString> feedURL_;
  std::optional<QUrl> testFeedURL_;
  State state_ = State::idle;
  QString stateVersion_;
  bool canCheck_ = false;
  std::optional<bool> testFeedReachable_;
  std::unique_ptr<UpdateBackend> controller_;
  std::function<void()> installNow_;
  // Callers waiting for the running probe; empty when none runs.
  std::optional<QList<std::function<void(bool)>>> probeWaiters_;
  QTimer* probeTimer_ = nullptr;
  QNetworkAccessManager* network_ = nullptr;
  bool checkReadTestFeed_ = false;
  int probesSent_ = 0;
};

}  // namespace lumora::app
