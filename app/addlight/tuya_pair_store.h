// The app's mirror of the engine's Smart Life (Tuya) pairing: the local search, the pairing of
// one light and the lookup in the user's own Tuya cloud project. It re-reads everything after
// each of the engine's notifications and forwards the form's pairing and cloud requests; search
// and cancel are the engine's own functions, called through the binding's table. One store for
// the app (`shared`); main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

class TuyaPairStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TuyaPairStore)
  QML_UNCREATABLE("the app owns the Tuya pairing store")
  Q_PROPERTY(int state READ stateValue NOTIFY stateChanged)
  Q_PROPERTY(QString message READ message NOTIFY textsChanged)
  Q_PROPERTY(QString pairedName READ pairedName NOTIFY textsChanged)
  // {devId, address, paired, unsupported} per candidate, in the engine's order.
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY candidatesChanged)
  Q_PROPERTY(bool cloudFinding READ cloudFinding NOTIFY cloudFindingChanged)
  Q_PROPERTY(bool hasCloudOutcome READ hasCloudOutcome NOTIFY cloudOutcomeChanged)
  // The outcome's problem as the engine numbers it (0 when there is none).
  Q_PROPERTY(int cloudProblem READ cloudProblem NOTIFY cloudOutcomeChanged)
  Q_PROPERTY(QString cloudMessage READ cloudMessage NOTIFY cloudOutcomeChanged)
  Q_PROPERTY(int cloudFindsEnded READ cloudFindsEnded NOTIFY cloudFindsEndedChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY stateChanged)
  Q_PROPERTY(bool pairingAvailable READ pairingAvailable CONSTANT)
  Q_PROPERTY(bool supportsCloud READ supportsCloud CONSTANT)
  Q_PROPERTY(bool supportsEntries READ supportsEntries CONSTANT)

 public:
  enum class State : int32_t { idle = 0, searching = 1, found = 2, connecting = 3, paired = 4,
                               failed = 5 };
  // A number without a case reads as `idle`.
  static State stateFrom(int32_t raw);

  static TuyaPairStore& shared();
  explicit TuyaPairStore(const NativeLib& lib, QObject* parent = nullptr);
  ~TuyaPairStore() override;

  const NativeLib& lib() const { return lib_; }
  State state() const { return state_; }
  int stateValue() const { return static_cast<int>(state_); }
  QString message() const { return message_; }
  QString pairedName() const { return pairedName_; }
  const QList<TuyaLightCandidate>& candidates() const { return candidates_; }
  QVariantList candidateRows() const;
  bool cloudFinding() const { return cloudFinding_; }
  const std::optional<TuyaCloudOutcome>& cloudOutcome() const { return cloudOutcome_; }
  bool hasCloudOutcome() const { return cloudOutcome_.has_value(); }
  int cloudProblem() const;
  QString cloudMessage() const;
  int cloudFindsEnded() const { return cloudFindsEnded_; }
  bool busy() const { return state_ == State::searching || state_ == State::connecting; }

  // The engine is loaded with search, begin, state and the callback bound.
  bool pairingAvailable() const;
  bool supportsCloud() const;
  bool supportsEntries() const;

  Q_INVOKABLE void refreshFromNative();
  void findLights(const QString& accessId, const QString& accessSecret);
  // `position` counts in the engine's own cloud list.
  void pairCloudLight(int position, const QString& name);
  // `position` counts in the entries the engine reads from `text`.
  void pairEntry(int position, const QString& text, const QString& name);

  // Each direct engine call only when bound.
  Q_INVOKABLE void search() const;
  Q_INVOKABLE void cancel() const;
  Q_INVOKABLE void cloudCancel() const;
  // The outside guides ("platform" or "tinytuya") and the maker's support address; empty when
  // the engine gives none.
  Q_INVOKABLE QUrl guideUrl(const QString& which) const;
  Q_INVOKABLE QUrl supportUrl() const;

  // The engine's notification, on whichever thread made the change (the main thread too, inside
  // a search or a find): only queues a refresh, never refreshes in place.
  static void tuyaPairTrampoline();

 signals:
  void stateChanged();
  void textsChanged();
  void candidatesChanged();
  void cloudFindingChanged();
  void cloudOutcomeChanged();
  void cloudFindsEndedChanged();

 private:
  const NativeLib& lib_;
  State state_ = State::idle;
  QString message_;
  QString pairedName_;
  QList<TuyaLightCandidate> candidates_;
  bool cloudFinding_ = false;
  std::optional<TuyaCloudOutcome> cloudOutcome_;
  int cloudFindsEnded_ = 0;
  bool cloudFindPending_ = false;
};

// One entry as the QML reads it: {name, devId, address, paired}.
QVariantMap tuyaEntryRow(const TuyaEntry& entry);

// The shared store for the maker page, which the page registry creates without arguments.
class TuyaPairing : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(TuyaPairing)
  QML_SINGLETON
  Q_PROPERTY(lumora::app::TuyaPairStore* store READ store CONSTANT)

 public:
  explicit TuyaPairing(QObject* parent = nullptr) : QObject(parent) {}
  TuyaPairStore* store() const { return &TuyaPairStore::shared(); }
};

}  // namespace lumora::app
