#include "app/shell/app_delegate.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <cstdio>

#include "app/shell/neighbours.h"

#ifndef LUMORA_VERSION
#define LUMORA_VERSION "unknown"
#endif
#ifndef LUMORA_BUILD_NUMBER
#define LUMORA_BUILD_NUMBER ""
#endif

namespace lumora::app {
namespace {

const QString kOnDemand = QStringLiteral("--on-demand");
const QString kAutostart = QStringLiteral("--autostart");

void logApp(const QString& text) {
  NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"), text);
}

}  // namespace

LaunchClassification LaunchClassification::from(const QStringList& arguments) {
  LaunchClassification c;
  const bool onDemand = arguments.contains(kOnDemand);
  c.loginItem = arguments.contains(kAutostart);
  c.interactive = !c.loginItem && !onDemand;
  c.opensFlyout = c.interactive;
  return c;
}

AppDelegate::AppDelegate(NativeLib& native, LoginItems& loginItems, QObject* parent)
    : QObject(parent),
      native_(native),
      store_(native),
      settings_(native, loginItems, this),
      navigation_([] { return false; }, this) {}

QString AppDelegate::buildLine() {
  const QString build = QStringLiteral(LUMORA_BUILD_NUMBER);
  return QStringLiteral("Kivo Lumora ") + QStringLiteral(LUMORA_VERSION) +
         QStringLiteral(" (build ") + (build.isEmpty() ? QStringLiteral("unknown") : build) +
         QStringLiteral("), from ") + QCoreApplication::applicationFilePath();
}

void AppDelegate::willFinishLaunching() { logApp(buildLine()); }

void AppDelegate::didFinishLaunching(const QStringList& arguments) {
  OnboardingController& onboarding = OnboardingController::shared();
  PreferencesWindowController::shared().settings = &settings_;
  onboarding.settings = &settings_;
  GlobalHotKeyStore::shared().registerHotKey();

  const LaunchClassification launch = LaunchClassification::from(arguments);
  if (launch.interactive && native_.isLoaded() &&
      native_.table().lm_note_interactive_launch != nullptr) {
    native_.table().lm_note_interactive_launch();
  }
  logSleepAndWake();
  showTray();
  Integrations::autoSyncIfNeeded();
  Integrations::startUpdater();

  QPointer<AppDelegate> self(this);
  onboarding.onFinished = [self] {
    if (self == nullptr) return;
    self->store_.start();
    self->showStatusItemCallout(false);
  };
  if (!onboarding.isNeeded()) {
    store_.start();
    if (launch.loginItem) {
      QTimer::singleShot(1000, this, [self] {
        if (self == nullptr || self->navigation_.flyoutVisible()) return;
        if (self->native_.getSettingBool(NativeLib::SettingKey::onboardingFinished, false)) {
          self->showStatusItemCallout(true);
        }
      });
    }
    // The flyout that an interactive launch opens comes with the status item.
  } else if (launch.interactive) {
    onboarding.present();
  }
}

void AppDelegate::relaunched(const QStringList& arguments) {
  // The agent bridge's launch shows nothing; any other one is the user opening the app again.
  if (arguments.contains(kOnDemand)) return;
  logApp(QStringLiteral("the app was opened again"));
  if (OnboardingController::shared().isNeeded()) {
    OnboardingController::shared().present();
    return;
  }
  if (PreferencesWindowController::shared().isShown()) {
    PreferencesWindowController::shared().bringForward();
  }
  if (AddLightWindowController::shared().hasWindow()) AddLightWindowController::shared().present();
}

void AppDelegate::willTerminate() {
  logApp(QStringLiteral("the app quits"));
  SceneDraftStore::shared().cancelBeforeQuit();
  if (native_.table().lm_shutdown != nullptr && native_.table().lm_shutdown() != 1) {
    std::fprintf(stderr,
                 "[effects] a light was still unwinding at quit; it may be left at the effect's "
                 "level\n");
  }
}

void AppDelegate::logSleepAndWake() {
  sleep_ = new SleepWatcher(this);
  connect(sleep_, &SleepWatcher::goingToSleep, this, [this] {
    asleepSince_ = QDateTime::currentDateTimeUtc();
    logApp(QStringLiteral("this computer goes to sleep"));
  });
  connect(sleep_, &SleepWatcher::wokeUp, this, [this] {
    QString text = QStringLiteral("this computer woke");
    if (asleepSince_) {
      const qint64 seconds = asleepSince_->secsTo(QDateTime::currentDateTimeUtc());
      text += QStringLiteral(" after ") + QString::number(seconds) + QStringLiteral(" s asleep");
    }
    asleepSince_.reset();
    logApp(text);
  });
}

void AppDelegate::showTray() {
  tray_ = new TrayIcon(
      native_, [] { return OnboardingController::shared().isNeeded(); }, this);
  panelPalette_ = new AppPalette(this);
  tray_->setDarkPanel(panelPalette_->dark());
  connect(panelPalette_, &AppPalette::changed, tray_,
          [this] { tray_->setDarkPanel(panelPalette_->dark()); });
  tray_->setSummary(store_.lightSummary());
  connect(&store_, &LightStore::lightSummaryChanged, tray_,
          [this] { tray_->setSummary(store_.lightSummary()); });
  tray_->show();
}

void AppDelegate::showStatusItemCallout(bool) {
  // The callout is drawn at the status item, which comes with the tray: nothing to show yet.
}

}  // namespace lumora::app
