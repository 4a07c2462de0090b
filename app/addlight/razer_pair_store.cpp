/*
 * Mirrors the engine's Razer pairing into properties that QML can bind to. The constructor
 * registers a trampoline with the engine, and each notification leads to refreshFromNative(),
 * which reads all values and hands them to set(), where fields change and signals go out. scan()
 * and provision() first show a busy state of their own and then call the engine, whose next report
 * replaces it.
 */
#include "app/addlight/razer_pair_store.h"

#include "app/addlight/add_light_brand.h"
#include "app/addlight/pairing_notice.h"

namespace lumora::app {
namespace {

using Notice = PairingNotice<RazerPairStore>;

const BrandPageRegistration registered(
    AddLightBrand::razer,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/RazerAddPanel.qml")));

}  // namespace

RazerPairStore& RazerPairStore::shared() {
  // Never released: pages and the engine's callback may reach it until the process ends.
  static auto* store = new RazerPairStore(NativeLib::shared());
  return *store;
}

RazerPairStore::RazerPairStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  Notice::attach(this, lib_.table().lm_razer_pair_set_callback,
                 &RazerPairStore::razerPairTrampoline);
}

RazerPairStore::~RazerPairStore() { Notice::detach(this, lib_.table().lm_razer_pair_set_callback); }

void RazerPairStore::razerPairTrampoline() { Notice::notice(); }

// The busy query and the callback count as much as the two actions: without them a started flow
// could never be seen to end.
bool RazerPairStore::available() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_razer_pair_scan != nullptr &&
         t.lm_razer_pair_provision != nullptr && t.lm_razer_pair_busy != nullptr &&
         t.lm_razer_pair_set_callback != nullptr;
}

// Signals go out field by field, so a handler of busyChanged still reads the previous error, name
// and networks.
void RazerPairStore::set(bool busy, const QString& error, const QString& foundName,
                         const QStringList& networks, const PairingProgress& progress) {
  if (assignChanged(busy_, busy)) emit busyChanged();
  if (assignChanged(error_, error)) emit errorChanged();
  if (assignChanged(foundName_, foundName)) emit foundNameChanged();
  if (assignChanged(networks_, networks)) emit networksChanged();
  if (assignChanged(progress_, progress)) emit progressChanged();
}

void RazerPairStore::scan() {
  if (!available()) return;
  set(true, QString(), QString(), QStringList(), PairingProgress());
  lib_.table().lm_razer_pair_scan();
}

void RazerPairStore::provision(const QString& ssid, const QString& password) {
  if (!available()) return;
  // The pending name is the found one even when that is empty; the paired step names it then.
  set(true, QString(), foundName_, networks_,
      PairingProgress{.provisioning = foundName_, .pairedName = QString()});
  lib_.razerPairProvision(ssid, password);
}

void RazerPairStore::refreshFromNative() {
  const auto busyFn = lib_.table().lm_razer_pair_busy;
  const bool busy = busyFn != nullptr && busyFn() != 0;
  const QString error = lib_.razerPairError();
  const QString foundName = lib_.razerPairFound();
  const QStringList networks = lib_.razerPairNetworks();
  // Resolved on a copy, so that set() can compare it with the old progress. With "Desk Chroma"
  // pending, not busy and no error give that paired name; an error drops it.
  PairingProgress progress = progress_;
  progress.resolve(busy, error);
  set(busy, error, foundName, networks, progress);
}

}  // namespace lumora::app
