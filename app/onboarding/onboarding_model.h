// The state of one onboarding window: the page and the pages left behind, the two consent
// choices, the nearby-access requests and the local-network answer, with what the pages' buttons
// call. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "app/engine/native_lib.h"
#include "app/platform/nearby_access.h"

namespace lumora::app {

class BluetoothStatus;
class SettingsStore;

class OnboardingModel : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(OnboardingModel)
  QML_UNCREATABLE("the onboarding window makes its model")
  // "welcome", "dataPrivacy", "privacy", "nearby" or "integrations".
  Q_PROPERTY(QString page READ page NOTIFY pageChanged)
  Q_PROPERTY(bool analytics READ analytics WRITE setAnalytics NOTIFY choicesChanged)
  Q_PROPERTY(bool errorReporting READ errorReporting WRITE setErrorReporting NOTIFY choicesChanged)
  Q_PROPERTY(bool askingNearby READ askingNearby NOTIFY nearbyChanged)
  // "unknown", "allowed" or "refused".
  Q_PROPERTY(QString localNetwork READ localNetwork NOTIFY nearbyChanged)
  Q_PROPERTY(QString bluetooth READ bluetooth NOTIFY nearbyChanged)
  // Whether Bluetooth counts as answered for the nearby page's Continue.
  Q_PROPERTY(bool bluetoothAnswered READ bluetoothAnswered NOTIFY nearbyChanged)
  Q_PROPERTY(QString privacyLink READ privacyLink CONSTANT)
  Q_PROPERTY(QString termsLink READ termsLink CONSTANT)

 public:
  enum class Page { welcome, dataPrivacy, privacy, nearby, integrations };

  OnboardingModel(const NativeLib& lib, SettingsStore& settings, BluetoothStatus& bluetooth,
                  std::function<void()> onFinish, QObject* parent = nullptr);

  static QString nameOf(Page page);
  Page currentPage() const { return page_; }
  QString page() const { return nameOf(page_); }
  const QList<Page>& history() const { return history_; }
  bool analytics() const { return analytics_; }
  void setAnalytics(bool on);
  bool errorReporting() const { return errorReporting_; }
  void setErrorReporting(bool on);
  bool askingNearby() const { return askingNearby_; }
  QString localNetwork() const;
  QString bluetooth() const;
  bool bluetoothAnswered() const;
  QString privacyLink() const { return privacyLink_; }
  QString termsLink() const { return termsLink_; }

  // Pages by name, as the view names them; an unknown name does nothing.
  // The pages' Markdown with each single line break kept as one (a hard break); Markdown alone
  // would join the lines with a space. Paragraph breaks stay as they are.
  Q_INVOKABLE static QString keepingLineBreaks(const QString& markdown);
  Q_INVOKABLE void go(const QString& page);
  void go(Page page);
  Q_INVOKABLE void back();
  Q_INVOKABLE void consent(bool analytics, bool errorReporting);
  Q_INVOKABLE void askNearby();
  Q_INVOKABLE void checkLocalNetwork();
  // The nearby page's Continue: on to the integrations once both requests ran, else asks.
  Q_INVOKABLE void continueNearby();
  // The integrations page's Continue: ends onboarding.
  Q_INVOKABLE void finish();

 signals:
  void pageChanged();
  void choicesChanged();
  void nearbyChanged();

 private:
  bool realLightsSuppressed() const;
  void askForLocalNetwork();
  void bluetoothAllowedChanged();

  const NativeLib& lib_;
  SettingsStore& settings_;
  BluetoothStatus& bluetooth_;
  std::function<void()> onFinish_;
  Page page_ = Page::welcome;
  QList<Page> history_;
  bool analytics_ = true;
  bool errorReporting_ = true;
  bool askingNearby_ = false;
  // Without BlueZ or an adapter Bluetooth is neither allowed nor refused: once asked, it counts
  // as answered, so Continue moves on instead of asking again.
  bool bluetoothAsked_ = false;
  PermissionAnswer localNetwork_ = PermissionAnswer::unknown;
  std::unique_ptr<LocalNetworkCheck> localNetworkCheck_;
  QString privacyLink_;
  QString termsLink_;
  bool lastAllowed_ = false;
};

}  // namespace lumora::app
