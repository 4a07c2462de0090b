/*
 * Carries amaran pairing between the page and the engine. Scanning and provisioning each set a
 * provisional busy state, emit changed and only then call the engine. The engine's callback queues
 * a re-read on the main thread, which replaces busy state, error and candidates with the engine's
 * own values and settles the pending name from them.
 */
#include "app/addlight/amaran_pairing_store.h"

#include <QPointer>
#include <QQmlEngine>
#include <algorithm>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/add_light_layout.h"
#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<AmaranPairingStore> g_notified;

const BrandPageRegistration kPage(
    AddLightBrand::amaran,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/AmaranPairPanel.qml")));

QString titleOf(const AmaranCandidate& c) { return c.name.isEmpty() ? c.deviceId : c.name; }

}  // namespace

AmaranPairingStore& AmaranPairingStore::shared() {
  static AmaranPairingStore store(NativeLib::shared());
  return store;
}

AmaranPairingStore* AmaranPairingStore::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
  return &shared();
}

AmaranPairingStore::AmaranPairingStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  if (lib_.isLoaded()) {
    g_notified = this;
    lib_.table().lm_amaran_set_pairing_callback(&AmaranPairingStore::nativePairingChangedCallback);
  }
}

AmaranPairingStore::~AmaranPairingStore() {
  // A store created later takes over the registration, so an earlier one must leave the callback
  // alone when it goes.
  if (g_notified == this && lib_.isLoaded()) lib_.table().lm_amaran_set_pairing_callback(nullptr);
}

void AmaranPairingStore::nativePairingChangedCallback() {
  postToMain([] {
    // The store may be destroyed while the refresh is queued; the QPointer is then null and the
    // refresh is dropped.
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

QVariantList AmaranPairingStore::candidateRows() const {
  QVariantList out;
  for (const AmaranCandidate& c : candidates_) {
    out.push_back(addlight::candidateRow(c.deviceId, titleOf(c), c.rssi));
  }
  return out;
}

void AmaranPairingStore::scan() {
  if (!lib_.isLoaded()) return;
  busy_ = true;
  error_.clear();
  candidates_.clear();
  progress_ = {};
  emit changed();
  lib_.table().lm_amaran_scan(kScanSeconds);
}

void AmaranPairingStore::provision(const QString& deviceId) {
  if (!lib_.isLoaded()) return;
  const auto it = std::find_if(candidates_.begin(), candidates_.end(),
                               [&](const AmaranCandidate& c) { return c.deviceId == deviceId; });
  if (it == candidates_.end()) return;
  // Copied because changed() runs its handlers at once, and one that rescans or refreshes would
  // replace the list under the iterator.
  const AmaranCandidate chosen = *it;
  busy_ = true;
  error_.clear();
  progress_ = {titleOf(chosen), {}};
  emit changed();
  // An empty name lets the engine keep its own name for the light.
  lib_.amaranProvision(chosen.deviceId, chosen.name);
}

void AmaranPairingStore::refreshFromNative() {
  const auto& t = lib_.table();
  busy_ = lib_.isLoaded() && t.lm_amaran_pairing_busy() != 0;
  error_ = lib_.amaranPairingError();
  candidates_ = lib_.amaranCandidates();
  // Needs the fresh busy and error values: busy keeps the pending name, an error drops it,
  // otherwise it becomes the paired name.
  progress_.resolve(busy_, error_);
  emit changed();
}

}  // namespace lumora::app
