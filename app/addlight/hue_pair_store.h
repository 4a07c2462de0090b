// The Hue bridge pairing page's store: a mirror of the engine's Hue pairing flow, re-read in full
// on the main thread after each of the flow's notifications. The page starts and cancels steps
// through it; results come back only through the notification. Main thread only.
#pragma once

#include "app/addlight/pair_flow_store.h"
#include "app/addlight/pairing_notice.h"

class QJSEngine;
class QQmlEngine;

namespace lumora::app {

// state: "idle", "searching", "found", "connecting", "waitingForButton", "paired" or "failed";
// candidates: {name, address, paired} per bridge, in the engine's order.
class HuePairStore : public lumora::app::PairFlowStore {
  Q_OBJECT
  QML_NAMED_ELEMENT(HuePairStore)
  QML_SINGLETON

 public:
  enum class State : uint8_t { idle, searching, found, connecting, waitingForButton, paired, failed };

  static HuePairStore& shared();
  static HuePairStore* create(QQmlEngine*, QJSEngine*) { return qmlInstance(shared()); }
  explicit HuePairStore(const NativeLib& lib, QObject* parent = nullptr);
  ~HuePairStore() override;

  State state() const { return state_; }
  QString stateName() const override;
  const QList<NativeLib::HueBridgeCandidate>& candidates() const { return candidates_; }
  QVariantList candidateRows() const override;
  bool busy() const override;
  bool supported() const override;

  // The engine's steps; search and begin do nothing while the pairing is unsupported.
  Q_INVOKABLE void search() const;
  Q_INVOKABLE void begin(const QString& address) const;
  Q_INVOKABLE void cancel() const;
  // Re-reads state, message, paired name and candidates, in that order.
  Q_INVOKABLE void refreshFromNative();

  static void huePairTrampoline();

 private:
  State state_ = State::idle;
  QList<NativeLib::HueBridgeCandidate> candidates_;
};

}  // namespace lumora::app
