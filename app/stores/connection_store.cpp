/*
 * Mirrors the engine's saved connections and signals when a reload finds them different. The
 * engine's callback carries no argument, so it hops to the main thread and reaches the store
 * through g_notified, which turns null if the store is gone by then.
 */
#include "app/stores/connection_store.h"

#include <QPointer>
#include <QVariantMap>

#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<ConnectionStore> g_notified;

}  // namespace

ConnectionStore& ConnectionStore::shared() {
  static ConnectionStore store(NativeLib::shared());
  return store;
}

ConnectionStore::ConnectionStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  if (lib_.table().lm_connection_set_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_connection_set_callback(&ConnectionStore::nativeConnectionsChangedCallback);
  }
  // Read after registering: a change between the two steps still queues a reload.
  connections_ = lib_.savedConnections();
}

ConnectionStore::~ConnectionStore() {
  // If a newer store has registered since, its callback must stay in place.
  if (g_notified == this && lib_.table().lm_connection_set_callback != nullptr) {
    lib_.table().lm_connection_set_callback(nullptr);
  }
}

void ConnectionStore::nativeConnectionsChangedCallback() {
  postToMain([] {
    if (g_notified != nullptr) g_notified->reload();
  });
}

void ConnectionStore::reload() {
  QList<NativeLib::SavedConnection> next = lib_.savedConnections();
  // An unchanged list emits nothing, so views are not rebuilt for it.
  if (next == connections_) return;
  connections_ = std::move(next);
  emit connectionsChanged();
}

QVariantList ConnectionStore::connectionRows() const {
  QVariantList out;
  for (const auto& c : connections_) {
    out.push_back(QVariantMap{{QStringLiteral("id"), c.id},
                              {QStringLiteral("title"), c.title},
                              {QStringLiteral("detail"), c.detail}});
  }
  return out;
}

}  // namespace lumora::app
