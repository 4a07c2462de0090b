/*
 * Mirrors the engine's Tuya pairing and cloud state into a QObject that QML can watch. Commands go
 * straight to the engine through its function table, and results come back by a callback without
 * data: it posts to the main thread, where refreshFromNative() reads everything anew and signals
 * what changed. The callback reaches a single store, the one in g_notified. Engine functions may
 * be absent from the table, so they are checked before use.
 */
#include "app/addlight/tuya_pair_store.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/addlight/add_light_brand.h"
#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<TuyaPairStore> g_notified;

// Nothing refers to this object by name; constructing it is what ties the brand to its page.
const BrandPageRegistration kTuyaPage(
    AddLightBrand::tuya,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/TuyaBrandPage.qml")));

}  // namespace

// A value outside the enum, such as -1, reads as idle. The upper check relies on failed being the
// last state.
TuyaPairStore::State TuyaPairStore::stateFrom(int32_t raw) {
  if (raw < 0 || raw > static_cast<int32_t>(State::failed)) return State::idle;
  return static_cast<State>(raw);
}

TuyaPairStore& TuyaPairStore::shared() {
  static TuyaPairStore* store = [] {
    auto* made = new TuyaPairStore(NativeLib::shared());
    // QML reads it through the singleton; it is never the engine's to delete.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
  }();
  return *store;
}

// The store made last takes over the notices; an earlier one then refreshes only when called
// directly.
TuyaPairStore::TuyaPairStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  if (lib_.table().lm_tuya_pair_set_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_tuya_pair_set_callback(&TuyaPairStore::tuyaPairTrampoline);
  }
}

// Unregisters only if this store is still the notified one, so an older store that dies late
// doesn't cut off its successor.
TuyaPairStore::~TuyaPairStore() {
  if (g_notified == this && lib_.table().lm_tuya_pair_set_callback != nullptr) {
    lib_.table().lm_tuya_pair_set_callback(nullptr);
  }
}

void TuyaPairStore::tuyaPairTrampoline() {
  postToMain([] {
    // Checked when the posted call runs, because the store may have been destroyed since it was
    // posted; the QPointer is null then.
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

// The callback is required along with the commands, since without it no later change would reach
// the store.
bool TuyaPairStore::pairingAvailable() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_tuya_pair_search != nullptr && t.lm_tuya_pair_begin != nullptr &&
         t.lm_tuya_pair_state != nullptr && t.lm_tuya_pair_set_callback != nullptr;
}

bool TuyaPairStore::supportsCloud() const {
  const auto& t = lib_.table();
  return pairingAvailable() && t.lm_tuya_cloud_find != nullptr &&
         t.lm_tuya_cloud_state != nullptr && t.lm_tuya_pair_begin_cloud != nullptr;
}

bool TuyaPairStore::supportsEntries() const {
  const auto& t = lib_.table();
  return pairingAvailable() && t.lm_tuya_pair_entries_read != nullptr &&
         t.lm_tuya_pair_begin_entry != nullptr;
}

void TuyaPairStore::refreshFromNative() {
  const auto& t = lib_.table();
  const State state = stateFrom(t.lm_tuya_pair_state != nullptr ? t.lm_tuya_pair_state() : 0);
  QString message = lib_.tuyaPairMessage();
  QString pairedName = lib_.tuyaPairPairedName();
  QList<TuyaLightCandidate> candidates = lib_.tuyaPairCandidates();
  const bool finding = t.lm_tuya_cloud_state != nullptr && t.lm_tuya_cloud_state() == 1;
  std::optional<TuyaCloudOutcome> outcome = lib_.tuyaCloudOutcome();

  // Every field is assigned; each notice goes out only for a value that changed.
  const bool stateMoved = state != state_;
  const bool textsMoved = message != message_ || pairedName != pairedName_;
  const bool candidatesMoved = candidates != candidates_;
  const bool findingMoved = finding != cloudFinding_;
  const bool outcomeMoved = outcome != cloudOutcome_;
  // All fields are stored before the first signal, so a slot that reads several of them never sees
  // a mix of old and new.
  state_ = state;
  message_ = std::move(message);
  pairedName_ = std::move(pairedName);
  candidates_ = std::move(candidates);
  cloudFinding_ = finding;
  cloudOutcome_ = std::move(outcome);
  bool endedMoved = false;
  // Counts the end of a find asked for here, once. An outcome that was there with no find pending
  // isn't counted, and an outcome equal to the last one still is.
  if (cloudFindPending_ && !cloudFinding_ && cloudOutcome_) {
    cloudFindPending_ = false;
    ++cloudFindsEnded_;
    endedMoved = true;
  }

  if (stateMoved) emit stateChanged();
  if (textsMoved) emit textsChanged();
  if (candidatesMoved) emit candidatesChanged();
  if (findingMoved) emit cloudFindingChanged();
  if (outcomeMoved) emit cloudOutcomeChanged();
  if (endedMoved) emit cloudFindsEndedChanged();
}

void TuyaPairStore::findLights(const QString& accessId, const QString& accessSecret) {
  if (!supportsCloud()) return;
  // Set before the engine is called, so a find that ends at once is counted by the refresh below.
  cloudFindPending_ = true;
  lib_.tuyaCloudFind(accessId, accessSecret);
  refreshFromNative();
}

void TuyaPairStore::pairCloudLight(int position, const QString& name) {
  if (!supportsCloud()) return;
  lib_.tuyaPairBeginCloud(position, name);
}

// The position counts within the entries of this same text, so both must come from one reading.
void TuyaPairStore::pairEntry(int position, const QString& text, const QString& name) {
  if (!supportsEntries()) return;
  lib_.tuyaPairBeginEntry(text, position, name);
}

void TuyaPairStore::search() const {
  if (pairingAvailable()) lib_.table().lm_tuya_pair_search();
}

// Checks only its own function, so it can be called even when pairing isn't available.
void TuyaPairStore::cancel() const {
  if (lib_.table().lm_tuya_pair_cancel != nullptr) lib_.table().lm_tuya_pair_cancel();
}

void TuyaPairStore::cloudCancel() const {
  if (lib_.table().lm_tuya_cloud_cancel != nullptr) lib_.table().lm_tuya_cloud_cancel();
}

// Any name other than "platform" gives the tinytuya link; a link the engine lacks gives an empty
// URL.
QUrl TuyaPairStore::guideUrl(const QString& which) const {
  const auto link = which == QLatin1String("platform") ? NativeLib::TuyaGuideLink::platform
                                                       : NativeLib::TuyaGuideLink::tinytuya;
  return lib_.tuyaGuideURL(link).value_or(QUrl());
}

QUrl TuyaPairStore::supportUrl() const {
  if (!lib_.isLoaded()) return {};
  return lib_.brandSupportURL(QStringLiteral("tuya")).value_or(QUrl());
}

QVariantList TuyaPairStore::candidateRows() const {
  QVariantList out;
  out.reserve(candidates_.size());
  for (const auto& c : candidates_) {
    out.push_back(QVariantMap{{QStringLiteral("devId"), c.devId},
                              {QStringLiteral("address"), c.address},
                              {QStringLiteral("paired"), c.paired},
                              {QStringLiteral("unsupported"), c.unsupported}});
  }
  return out;
}

// 0 means either no outcome yet or one without a problem; hasCloudOutcome() tells them apart.
int TuyaPairStore::cloudProblem() const {
  return cloudOutcome_ ? static_cast<int>(cloudOutcome_->problem) : 0;
}

QString TuyaPairStore::cloudMessage() const {
  return cloudOutcome_ ? cloudOutcome_->message : QString();
}

QVariantMap tuyaEntryRow(const TuyaEntry& entry) {
  return {{QStringLiteral("name"), entry.name},
          {QStringLiteral("devId"), entry.devId},
          {QStringLiteral("address"), entry.address},
          {QStringLiteral("paired"), entry.paired}};
}

}  // namespace lumora::app
