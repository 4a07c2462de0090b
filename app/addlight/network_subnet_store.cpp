#include "app/addlight/network_subnet_store.h"

#include <QPointer>

#include "app/addlight/add_light_layout.h"
#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<NetworkSubnetStore> g_notified;

}  // namespace

NetworkSubnetStore& NetworkSubnetStore::shared() {
  static NetworkSubnetStore store(NativeLib::shared());
  return store;
}

NetworkSubnetStore::NetworkSubnetStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  if (lib_.table().lm_subnet_set_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_subnet_set_callback(&NetworkSubnetStore::nativeSubnetChangedCallback);
  }
  subnets_ = lib_.savedSubnets();
}

NetworkSubnetStore::~NetworkSubnetStore() {
  if (g_notified == this && lib_.table().lm_subnet_set_callback != nullptr) {
    lib_.table().lm_subnet_set_callback(nullptr);
  }
}

void NetworkSubnetStore::nativeSubnetChangedCallback() {
  postToMain([] {
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

void NetworkSubnetStore::refreshFromNative() {
  const auto busy = lib_.table().lm_subnet_busy;
  set(busy != nullptr && busy() != 0, lib_.subnetError(), lib_.savedSubnets());
}

void NetworkSubnetStore::set(bool busy, const QString& error, const QStringList& subnets) {
  if (busy == busy_ && error == error_ && subnets == subnets_) return;
  busy_ = busy;
  error_ = error;
  subnets_ = subnets;
  emit changed();
}

QString NetworkSubnetStore::statusError() const { return addlight::subnetOutcome(error_).error; }

QString NetworkSubnetStore::statusNote() const {
  return addlight::subnetOutcome(error_).note.value_or(QString());
}

bool NetworkSubnetStore::savedListScrolls() const {
  return subnets_.size() >= addlight::kSavedListScrollsFrom;
}

bool NetworkSubnetStore::scan(const QString& text) {
  if (text.trimmed().isEmpty() || busy_ || !canScan()) return false;
  // Shown at once; the engine's notification confirms or clears it.
  set(true, QString(), subnets_);
  lib_.subnetScan(text);
  return true;
}

void NetworkSubnetStore::forget(const QString& subnet) { lib_.subnetRemove(subnet); }

}  // namespace lumora::app
