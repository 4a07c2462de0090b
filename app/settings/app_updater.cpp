/*
 * Runs the update backend and chooses the feed it reads. The constructor settles the stage,
 * release and test feeds; `start` makes the backend and, with a test feed, holds the first check
 * until a probe has answered. Each probe stores whether the test feed is reachable, and
 * `feedURLString` reads that when the backend asks for a feed. The backend's delegate callbacks
 * then move the state between idle, available and ready to install, and `changed` tells the
 * interface to read it again.
 */
#include "app/settings/app_updater.h"

#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QWindow>

namespace lumora::app {
namespace {

// A function-local static is constructed on first use, so it is ready even for code that runs
// during static initialisation, as `installed` below does.
AppUpdater::BackendFactory& appFactory() {
  static AppUpdater::BackendFactory factory;
  return factory;
}

std::optional<QString> nonEmpty(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  return text;
}

// The updater as the app runs it, with its arguments taken from the build and the environment. The
// lambda looks the factory up when `start` calls it, not at construction, so `setBackendFactory`
// takes effect as long as it comes before `start`. With no factory set it gives null, and `start`
// leaves updating off.
class AppUpdaterSlot : public AppUpdater {
 public:
  AppUpdaterSlot()
      : AppUpdater(UpdateBuildInfo::current(),
                   qEnvironmentVariableIsSet("LUMORA_USE_STAGE_UPDATES")
                       ? std::optional<QString>(qEnvironmentVariable("LUMORA_USE_STAGE_UPDATES"))
                       : std::nullopt,
                   [](const QString& key) {
                     return appFactory() ? appFactory()(key) : std::unique_ptr<UpdateBackend>();
                   }) {}
};

const Installed<UpdateCoordinator, AppUpdaterSlot> installed;

}  // namespace

UpdateBuildInfo UpdateBuildInfo::current() {
  return {QStringLiteral(LUMORA_UPDATE_FEED_URL), QStringLiteral(LUMORA_UPDATE_STAGE_FEED_URL),
          QStringLiteral(LUMORA_UPDATE_TEST_FEED_URL), QStringLiteral(LUMORA_UPDATE_PUBLIC_KEY),
          QStringLiteral(LUMORA_VERSION)};
}

// The cast is valid only while the installed coordinator is an `AppUpdater`, which
// `AppUpdaterSlot` above is.
AppUpdater& AppUpdater::shared() { return static_cast<AppUpdater&>(UpdateCoordinator::shared()); }

void AppUpdater::setBackendFactory(BackendFactory factory) { appFactory() = std::move(factory); }

AppUpdater::AppUpdater(UpdateBuildInfo info, std::optional<QString> stageVariable,
                       BackendFactory factory, QObject* parent)
    : info_(std::move(info)), factory_(std::move(factory)) {
  setParent(parent);
  // Nothing but "1" selects the stage feed, and only if the build names one. With "1" and an empty
  // stage address the release feed is used and the test feed stays in play.
  usesStageFeed_ = stageVariable == QStringLiteral("1") && !info_.stageFeedURL.isEmpty();
  feedURL_ = usesStageFeed_ ? nonEmpty(info_.stageFeedURL) : nonEmpty(info_.feedURL);
  if (!usesStageFeed_ && !info_.testFeedURL.isEmpty()) {
    // A test address that does not parse strictly, or has no scheme, is dropped: the updater then
    // behaves as if none were configured and sends no probes.
    const QUrl url(info_.testFeedURL, QUrl::StrictMode);
    if (url.isValid() && !url.scheme().isEmpty()) testFeedURL_ = url;
  }
}

AppUpdater::~AppUpdater() = default;

QString AppUpdater::userAgent() const {
  return QStringLiteral("lumora-") + info_.version + QStringLiteral("-1-2");
}

void AppUpdater::start() {
  // Also makes a second call harmless: the first backend stays and no second timer is made.
  if (controller_ != nullptr || !feedURL_ || info_.publicKey.isEmpty()) return;
  std::unique_ptr<UpdateBackend> backend = factory_ ? factory_(info_.publicKey) : nullptr;
  if (backend == nullptr) {
    updaterLog(QStringLiteral("No updater is built into this app; updating is off"));
    return;
  }
  // Set before `startUpdater`, because the backend asks its delegate for the feed and reports to
  // it.
  backend->setDelegate(this);
  backend->setUserAgent(userAgent());
  QPointer<AppUpdater> self(this);
  UpdateBackend* raw = backend.get();
  // Keeps a copy of the backend's flag and emits only when it flips. `raw` stays valid because
  // `controller_` owns the backend and is not replaced once set.
  const auto readCanCheck = [self, raw] {
    if (self == nullptr) return;
    const bool now = raw->canCheckForUpdates();
    if (now == self->canCheck_) return;
    self->canCheck_ = now;
    emit self->changed();
  };
  // Queued, so the flag is read from the event loop and not in the middle of the backend's own
  // work.
  connect(raw, &UpdateBackend::canCheckForUpdatesChanged, this, readCanCheck, Qt::QueuedConnection);
  connect(
      raw, &UpdateBackend::automaticallyDownloadsUpdatesChanged, this, [this] { emit changed(); },
      Qt::QueuedConnection);
  controller_ = std::move(backend);
  // Picks up the value the backend already has, for which no signal may come.
  readCanCheck();
  emit changed();
  if (!testFeedURL_) {
    controller_->startUpdater();
    return;
  }
  // The first check already knows whether the test feed answers.
  probeTestFeed([self](bool) {
    // Starts whatever the answer was; the result only decides which feed `feedURLString` returns.
    if (self != nullptr && self->controller_ != nullptr) self->controller_->startUpdater();
  });
  probeTimer_ = new QTimer(this);
  probeTimer_->setInterval(kReprobeIntervalMs);
  connect(probeTimer_, &QTimer::timeout, this, &AppUpdater::reprobe);
  probeTimer_->start();
}

void AppUpdater::reprobe() {
  QPointer<AppUpdater> self(this);
  // Resets the cycle only when reachability flipped, so an hourly probe with the same answer
  // leaves the backend's schedule alone.
  probeTestFeed([self](bool changedNow) {
    if (self != nullptr && changedNow && self->controller_ != nullptr) {
      self->controller_->resetUpdateCycle();
    }
  });
}

void AppUpdater::setAutomaticallyDownloadsUpdates(bool on) {
  if (controller_ == nullptr) return;
  emit changed();
  controller_->setAutomaticallyDownloadsUpdates(on);
}

void AppUpdater::checkForUpdates() {
  bringAppForward();
  if (controller_ == nullptr) return;
  // Once an update is available or ready, the request goes straight to the backend. Only an idle
  // updater with a test feed probes first, so that a new check reads the right feed.
  if (!testFeedURL_ || state_ != State::idle) {
    controller_->checkForUpdates();
    return;
  }
  QPointer<AppUpdater> self(this);
  probeTestFeed([self](bool) {
    if (self != nullptr && self->controller_ != nullptr) self->controller_->checkForUpdates();
  });
}

void AppUpdater::probeTestFeed(std::function<void(bool)> done) {
  // A probe is under way: the caller joins it and gets the same answer, with no second request.
  if (probeWaiters_) {
    probeWaiters_->push_back(std::move(done));
    return;
  }
  probeWaiters_ = QList<std::function<void(bool)>>{std::move(done)};
  QPointer<AppUpdater> self(this);
  runProbe([self](bool changedNow) {
    if (self == nullptr || !self->probeWaiters_) return;
    const QList<std::function<void(bool)>> waiters = *self->probeWaiters_;
    // Cleared before the waiters run, so one that asks for another probe starts a new request and
    // does not join the finished one.
    self->probeWaiters_.reset();
    for (const auto& waiter : waiters) waiter(changedNow);
  });
}

void AppUpdater::runProbe(std::function<void(bool)> done) {
  if (!testFeedURL_) {
    done(false);
    return;
  }
  if (network_ == nullptr) network_ = new QNetworkAccessManager(this);
  QNetworkRequest request(*testFeedURL_);
  // Bypasses the cache, since a stored reply would make a feed that is gone look reachable.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setTransferTimeout(kProbeTimeoutMs);
  request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
  ++probesSent_;
  QNetworkReply* reply = network_->get(request);
  // Taken before any redirect is followed, while `reply->url()` below is the final address. A 200
  // reached by way of another host therefore counts as unreachable.
  const QString expectedHost = testFeedURL_->host();
  connect(reply, &QNetworkReply::finished, this, [this, reply, expectedHost, done] {
    reply->deleteLater();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool answered = reply->error() == QNetworkReply::NoError && status.isValid() &&
                          status.toInt() == 200 && reply->url().host() == expectedHost;
    // The first answer is never a change, as there is nothing to compare it with. True then false
    // is a change; none then false is not.
    const bool changedNow = testFeedReachable_.has_value() && *testFeedReachable_ != answered;
    // Stored before `done` runs, because the callbacks start checks that read it through
    // `feedURLString`.
    testFeedReachable_ = answered;
    emit changed();
    done(changedNow);
  });
}

std::optional<QString> AppUpdater::feedURLString() {
  // Remembers which feed this check reads. Later callbacks rely on it, even if a probe changes the
  // reachability while the check is running. Not probed yet counts as unreachable.
  checkReadTestFeed_ = testFeedReachable_ == true;
  if (checkReadTestFeed_) {
    if (!testFeedURL_) return std::nullopt;
    return testFeedURL_->toString();
  }
  return feedURL_;
}

bool AppUpdater::willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) {
  updaterLog(QStringLiteral("Update %1 is ready and installs when Lumora quits").arg(item.version));
  installNow_ = std::move(installNow);
  setState(State::readyToInstall, item.displayVersion);
  return true;
}

void AppUpdater::didFinishUpdateCycle(const std::optional<UpdateError>& error) {
  updaterLog(QStringLiteral("Update check finished, error: %1")
                 .arg(error ? error->chain() : QStringLiteral("none")));
  // A failed check of the test feed may mean that the feed is gone, so it is probed at once and
  // not at the next hourly turn. Finding no update is a normal outcome and needs no probe.
  if (!error || !checkReadTestFeed_ || error->code == UpdateError::kNoUpdateFound) return;
  reprobe();
}

void AppUpdater::didAbort(const UpdateError& error) {
  updaterLog(QStringLiteral("Update aborted: %1").arg(error.chain()), UpdaterLogLevel::error);
  // Dropped together with the state, so `installNow` cannot run the callback of an aborted update.
  installNow_ = nullptr;
  setState(State::idle, {});
}

bool AppUpdater::shouldHandleShowingScheduledUpdate(const UpdateItem&, bool immediateFocus) {
  // Without a test feed the backend's own suggestion stands. With one, `immediateFocus` is
  // ignored, and the answer is yes only if the check read the test feed.
  if (!testFeedURL_) return immediateFocus;
  return checkReadTestFeed_;
}

void AppUpdater::willHandleShowingUpdate(bool handleShowing, const UpdateItem& item,
                                         bool userInitiated) {
  // When the backend shows the update itself the state stays as it is. Otherwise the app offers it
  // quietly through the `available` state.
  if (handleShowing) {
    if (checkReadTestFeed_ && !userInitiated) bringAppForward();
    return;
  }
  setState(State::available, item.displayVersion);
}

void AppUpdater::willFinishUpdateSession() {
  // A ready update outlives its session; only an offer that was merely available is withdrawn.
  if (state_ == State::available) setState(State::idle, {});
}

void AppUpdater::setState(State state, const QString& version) {
  state_ = state;
  stateVersion_ = state == State::idle ? QString() : version;
  emit changed();
}

void AppUpdater::bringAppForward() {
  // Linux has no app to activate: the focused window of the app comes forward.
  if (qGuiApp == nullptr) return;
  if (QWindow* window = QGuiApplication::focusWindow()) window->requestActivate();
}

}  // namespace lumora::app
