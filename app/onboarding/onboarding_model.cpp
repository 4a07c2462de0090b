/*
 * Moves the onboarding window through its pages and gathers the Bluetooth and local-network
 * answers for the nearby page. A nearby request runs in stages: askingNearby_ goes up, the request
 * answers, the flag drops on a later event-loop turn, and a LocalNetworkCheck then fills
 * localNetwork_. Continue, a Bluetooth change and the application becoming active enter that path
 * at different points, and nearbyChanged tells the view to read the state again.
 */
#include "app/onboarding/onboarding_model.h"

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "app/stores/bluetooth_status.h"
#include "app/stores/settings_store.h"

namespace lumora::app {
namespace {

QString answerName(PermissionAnswer answer) {
  switch (answer) {
    case PermissionAnswer::allowed:
      return QStringLiteral("allowed");
    case PermissionAnswer::refused:
      return QStringLiteral("refused");
    case PermissionAnswer::unknown:
      break;
  }
  return QStringLiteral("unknown");
}

QString linkText(const std::optional<QUrl>& url) {
  return url ? url->toString(QUrl::FullyEncoded) : QString();
}

}  // namespace

// lastAllowed_ is seeded from the current status, so Bluetooth that was allowed before the model
// existed doesn't count as a change and starts no request.
OnboardingModel::OnboardingModel(const NativeLib& lib, SettingsStore& settings,
                                 BluetoothStatus& bluetooth, std::function<void()> onFinish,
                                 QObject* parent)
    : QObject(parent),
      lib_(lib),
      settings_(settings),
      bluetooth_(bluetooth),
      onFinish_(std::move(onFinish)),
      privacyLink_(linkText(lib.privacyURL())),
      termsLink_(linkText(lib.termsURL())),
      lastAllowed_(bluetooth.isAllowed()) {
  connect(&bluetooth_, &BluetoothStatus::isAllowedChanged, this,
          &OnboardingModel::bluetoothAllowedChanged);
  connect(&bluetooth_, &BluetoothStatus::isRefusedChanged, this, &OnboardingModel::nearbyChanged);
  // An answer given elsewhere shows when the user comes back to the nearby page.
  if (qGuiApp != nullptr) {
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState s) {
              if (s == Qt::ApplicationActive && page_ == Page::nearby) checkLocalNetwork();
            });
  }
}

QString OnboardingModel::nameOf(Page page) {
  switch (page) {
    case Page::welcome:
      return QStringLiteral("welcome");
    case Page::dataPrivacy:
      return QStringLiteral("dataPrivacy");
    case Page::privacy:
      return QStringLiteral("privacy");
    case Page::nearby:
      return QStringLiteral("nearby");
    case Page::integrations:
      return QStringLiteral("integrations");
  }
  return QStringLiteral("welcome");
}

void OnboardingModel::setAnalytics(bool on) {
  if (on == analytics_) return;
  analytics_ = on;
  emit choicesChanged();
}

void OnboardingModel::setErrorReporting(bool on) {
  if (on == errorReporting_) return;
  errorReporting_ = on;
  emit choicesChanged();
}

QString OnboardingModel::localNetwork() const { return answerName(localNetwork_); }

QString OnboardingModel::bluetooth() const {
  if (bluetooth_.isAllowed()) return QStringLiteral("allowed");
  if (bluetooth_.isRefused()) return QStringLiteral("refused");
  return QStringLiteral("unknown");
}

bool OnboardingModel::bluetoothAnswered() const {
  return bluetooth_.isAllowed() || bluetooth_.isRefused() || bluetoothAsked_;
}

void OnboardingModel::go(const QString& page) {
  for (Page p :
       {Page::welcome, Page::dataPrivacy, Page::privacy, Page::nearby, Page::integrations}) {
    if (nameOf(p) == page) {
      go(p);
      return;
    }
  }
}

// Pushes the page being left even when it equals the new one, so one call is one step for back to
// undo.
void OnboardingModel::go(Page page) {
  history_.push_back(page_);
  page_ = page;
  emit pageChanged();
}

void OnboardingModel::back() {
  if (history_.isEmpty()) return;
  page_ = history_.takeLast();
  emit pageChanged();
}

// The arguments go straight to the settings; analytics_ and errorReporting_ are neither read nor
// updated here.
void OnboardingModel::consent(bool analytics, bool errorReporting) {
  settings_.setAnalyticsEnabled(analytics);
  settings_.setErrorReportingEnabled(errorReporting);
  go(Page::nearby);
}

// An engine that isn't loaded, or that lacks the function, counts as not suppressing.
bool OnboardingModel::realLightsSuppressed() const {
  const auto suppressed = lib_.table().lm_real_lights_suppressed;
  return lib_.isLoaded() && suppressed != nullptr && suppressed() != 0;
}

void OnboardingModel::askNearby() {
  askingNearby_ = true;
  emit nearbyChanged();
  // BlueZ has no per-app authorisation to prompt for: Bluetooth counts as decided, and its
  // answer is whatever BlueZ says.
  bluetoothAsked_ = true;
  askForLocalNetwork();
}

void OnboardingModel::askForLocalNetwork() {
  // Nothing prompts on Linux: the request answers at once, so the answer is taken a turn later,
  // as a prompt's would be.
  QPointer<OnboardingModel> self(this);
  NearbyAccess::requestLocalNetwork([self] {
    QTimer::singleShot(0, self, [self] {
      if (self == nullptr) return;
      // The flag has to drop before checkLocalNetwork, which returns early while it is set.
      self->askingNearby_ = false;
      emit self->nearbyChanged();
      self->checkLocalNetwork();
    });
  });
}

// Keeps at most one check alive: localNetworkCheck_ stays set from here until its answer is
// stored. With real lights suppressed no check starts and localNetwork_ keeps its earlier value.
void OnboardingModel::checkLocalNetwork() {
  if (!NearbyAccess::localNetworkRequested() || askingNearby_ || localNetworkCheck_ != nullptr) {
    return;
  }
  if (realLightsSuppressed()) return;
  QPointer<OnboardingModel> self(this);
  localNetworkCheck_ = std::make_unique<LocalNetworkCheck>([self](PermissionAnswer answer) {
    // The check owns this callback, so it is destroyed a turn later; a reset made directly here
    // could destroy the closure while it runs.
    QTimer::singleShot(0, self, [self, answer] {
      if (self == nullptr) return;
      self->localNetworkCheck_.reset();
      self->localNetwork_ = answer;
      emit self->nearbyChanged();
    });
  });
  localNetworkCheck_->start();
}

void OnboardingModel::continueNearby() {
  if (bluetoothAnswered() && NearbyAccess::localNetworkRequested()) {
    go(Page::integrations);
  } else {
    askNearby();
  }
}

void OnboardingModel::finish() {
  if (onFinish_) onFinish_();
}

void OnboardingModel::bluetoothAllowedChanged() {
  const bool allowed = bluetooth_.isAllowed();
  emit nearbyChanged();
  // The signal can arrive without a new value; only a real change may start a request.
  if (allowed == lastAllowed_) return;
  lastAllowed_ = allowed;
  // Allowed elsewhere while the nearby page shows: the flow goes on without another click.
  if (allowed && !askingNearby_ && page_ == Page::nearby) {
    askingNearby_ = true;
    emit nearbyChanged();
    // bluetoothAsked_ stays as it was on this path, since isAllowed already makes
    // bluetoothAnswered true.
    askForLocalNetwork();
  }
}

// A newline is single when neither neighbour is one. A single newline between two lines gains a
// backslash before it, and a pair passes unchanged. One at the very start or end gets no
// backslash, as it has text on one side at most.
QString OnboardingModel::keepingLineBreaks(const QString& markdown) {
  QString out;
  out.reserve(markdown.size() + 8);
  for (qsizetype i = 0; i < markdown.size(); ++i) {
    const bool single = markdown[i] == '\n' && i > 0 && markdown[i - 1] != '\n' &&
                        (i + 1 >= markdown.size() || markdown[i + 1] != '\n');
    if (single && i + 1 < markdown.size()) out += '\\';
    out += markdown[i];
  }
  return out;
}

}  // namespace lumora::app
