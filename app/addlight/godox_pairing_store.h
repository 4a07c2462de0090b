// The Godox Bluetooth pairing flow as the Godox page shows it: the reset lights of the last scan
// with the model the engine detected for each, whether it is busy, its last error, the engine's
// model catalogue and the light being or last provisioned. Re-read after each of the engine's
// notifications. One shared store (a QML singleton). Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

#include "app/engine/native_lib.h"
#include "app/stores/pairing_progress.h"

class QQmlEngine;
class QJSEngine;

namespace lumora::app {

class GodoxPairingStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(GodoxPairingStore)
  QML_SINGLETON
  // Each {deviceId, title, detail}.
  Q_PROPERTY(QVariantList candidates READ candidateRows NOTIFY changed)
  Q_PROPERTY(int candidateCount READ candidateCount NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(QString error READ error NOTIFY changed)
  Q_PROPERTY(QString pairedName READ pairedName NOTIFY changed)
  Q_PROPERTY(int modelCount READ modelCount NOTIFY modelsChanged)
  // The engine has the scan and the provisioning.
  Q_PROPERTY(bool supported READ supported CONSTANT)

 public:
  static constexpr int32_t kScanSeconds = 10;

  static GodoxPairingStore& shared();
  // The QML singleton is the shared store, which QML never owns.
  static GodoxPairingStore* create(QQmlEngine*, QJSEngine*);
  // Registers for the engine's notifications and reads the model catalogue.
  explicit GodoxPairingStore(const NativeLib& lib, QObject* parent = nullptr);
  ~GodoxPairingStore() override;

  const QList<GodoxCandidate>& candidates() const { return candidates_; }
  QVariantList candidateRows() const;
  int candidateCount() const { return static_cast<int>(candidates_.size()); }
  bool busy() const { return busy_; }
  QString error() const { return error_; }
  const PairingProgress& progress() const { return progress_; }
  QString pairedName() const { return progress_.pairedName; }
  const QList<GodoxModel>& models() const { return models_; }
  int modelCount() const { return static_cast<int>(models_.size()); }
  bool supported() const;

  // The models the search matches, by the engine's matcher (all without one).
  QList<GodoxModel> matching(const QString& query) const;
  // The model the engine detected for a candidate, else the catch-all last row; none without
  // models.
  std::optional<GodoxModel> detected(const GodoxCandidate& candidate) const;
  QString title(const GodoxCandidate& candidate) const;
  QString pairingIntro(const GodoxCandidate& candidate) const;

  // By device id, for the page: the detected model's index (-1 without models), and the texts.
  Q_INVOKABLE int detectedModel(const QString& deviceId) const;
  Q_INVOKABLE QString pairingIntro(const QString& deviceId) const;
  // "Godox " and the name, or the catch-all row's own name; its summary. Empty for a bad index.
  Q_INVOKABLE QString modelTitle(int modelIndex) const;
  Q_INVOKABLE QString modelSummary(int modelIndex) const;
  // A chooser over the catalogue at `modelIndex`, for the page's model popover; owned by QML.
  Q_INVOKABLE QObject* chooser(int modelIndex) const;

  Q_INVOKABLE void scan();
  Q_INVOKABLE void provision(const QString& deviceId, int modelIndex);
  Q_INVOKABLE void refreshFromNative();

  // The engine's notification, on any engine thread: only queues the refresh.
  static void nativePairingChangedCallback();

 signals:
  void changed();
  void modelsChanged();

 private:
  const GodoxCandidate* find(const QString& deviceId) const;
  const GodoxModel* model(int modelIndex) const;

  const NativeLib& lib_;
  QList<GodoxCandidate> candidates_;
  bool busy_ = false;
  QString error_;
  QList<GodoxModel> models_;
  PairingProgress progress_;
};

}  // namespace lumora::app
