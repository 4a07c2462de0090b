// The Home Assistant pairing page's store: a mirror of the engine's Home Assistant pairing flow,
// re-read in full on the main thread after each of the flow's notifications. The access token
// only passes through `begin` to the engine; the store never keeps it. Main thread only.
#pragma once

#include <QUrl>

#include "app/addlight/pair_flow_store.h"
#include "app/addlight/pairing_notice.h"

class QJSEngine;
class QQmlEngine;

namespace lumora::app {

// state: "idle", "searching", "found", "connecting", "paired" or "failed"; candidates:
// {name, url, paired} per server, in the engine's order.
class HaPairStore : public lumora::app::PairFlowStore {
  Q_OBJECT
  QML_NAMED_ELEMENT(HaPairStore)
  QML_SINGLETON

 public:
  // No button step here: paired is 4 and failed 5.
  enum class State : uint8_t { idle, searching, found, connecting, paired, failed };

  static HaPairStore& shared();
  static HaPairStore* create(QQmlEngine*, QJSEngine*) { return qmlInstance(shared()); }
  explicit HaPairStore(const NativeLib& lib, QObject* parent = nullptr);
  ~HaPairStore() override;

  State state() const { return state_; }
  QString stateName() const override;
  const QList<NativeLib::HaServerCandidate>& candidates() const { return candidates_; }
  QVariantList candidateRows() const override;
  bool busy() const override { return state_ == State::searching || state_ == State::connecting; }
  bool supported() const override;

  // The engine's steps; search and begin do nothing while the pairing is unsupported.
  Q_INVOKABLE void search() const;
  // The token goes to the engine as the user entered it; the engine trims it.
  Q_INVOKABLE void begin(const QString& address, const QString& token) const;
  Q_INVOKABLE void cancel() const;
  // The server's token page for the address; empty when the engine gives none.
  Q_INVOKABLE QUrl tokenPage(const QString& address) const;
  // Re-reads state, message, paired name and candidates, in that order.
  Q_INVOKABLE void refreshFromNative();

  static void haPairTrampoline();

 private:
  State state_ = State::idle;
  QList<NativeLib::HaServerCandidate> candidates_;
};

}  // namespace lumora::app
