// What the update coordinator drives: a software-update framework's updater, its standard
// interface's callbacks, and the signature check that must pass before anything installs.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace lumora::app {

struct UpdateItem {
  QString version;         // for the log
  QString displayVersion;  // for the user
};

struct UpdateError {
  // The framework reports that no update was found with this code.
  static constexpr int kNoUpdateFound = 1001;
  QString domain;
  int code = 0;
  QString description;
  std::shared_ptr<const UpdateError> underlying;
  // "domain code < domain code ...: description".
  QString chain() const;
};

// The framework's callbacks, all on the main thread.
class UpdateBackendDelegate {
 public:
  virtual ~UpdateBackendDelegate() = default;
  // The feed address asked before each check.
  virtual std::optional<QString> feedURLString() = 0;
  // A verified update installs when the app quits; `installNow` installs it at once and
  // relaunches. Answers whether the app tells the user itself.
  virtual bool willInstallUpdateOnQuit(const UpdateItem& item,
                                       std::function<void()> installNow) = 0;
  virtual void didFinishUpdateCycle(const std::optional<UpdateError>& error) = 0;
  virtual void didAbort(const UpdateError& error) = 0;
  virtual bool supportsGentleScheduledUpdateReminders() = 0;
  virtual bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
  virtual void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item,
                                       bool userInitiated) = 0;
  virtual void willFinishUpdateSession() = 0;
};

// The coordinator's diagnostics, "[AppUpdater] <text>" in the app's log (category "updates"):
// an error for an update refused or aborted, otherwise info.
enum class UpdaterLogLevel { info, error };
void updaterLog(const QString& text, UpdaterLogLevel level = UpdaterLogLevel::info);

// Verifies an Ed25519 signature over `archive` with the base64 public key (32 bytes).
bool verifyUpdateSignature(const QByteArray& archive, const QByteArray& signature,
                           const QString& publicKeyBase64);

class UpdateBackend : public QObject {
  Q_OBJECT
 public:
  explicit UpdateBackend(QString publicKeyBase64, QObject* parent = nullptr)
      : QObject(parent), publicKey_(std::move(publicKeyBase64)) {}
  ~UpdateBackend() override = default;

  void setDelegate(UpdateBackendDelegate* delegate) { delegate_ = delegate; }
  virtual void setUserAgent(const QString& userAgent) = 0;
  virtual bool canCheckForUpdates() const = 0;
  virtual bool allowsAutomaticUpdates() const = 0;
  virtual bool automaticallyDownloadsUpdates() const = 0;
  virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
  virtual void startUpdater() = 0;
  // User-initiated.
  virtual void checkForUpdates() = 0;
  virtual void resetUpdateCycle() = 0;

 signals:
  void canCheckForUpdatesChanged();
  void automaticallyDownloadsUpdatesChanged();

 protected:
  UpdateBackendDelegate* delegate() const { return delegate_; }
  // A downloaded archive becomes ready to install only when its signature verifies; otherwise
  // the cycle aborts with an error and nothing can install.
  void downloaded(const UpdateItem& item, const QByteArray& archive, const QByteArray& signature,
                  std::function<void()> install);

 private:
  QString publicKey_;
  UpdateBackendDelegate* delegate_ = nullptr;
};

}  // namespace lumora::app
