#include "app/settings/preferences_account.h"

#include "app/engine/native_lib.h"
#include "app/stores/connection_store.h"

namespace lumora::app {

void PreferencesAccountViewController::connectChanges(QObject* context,
                                                      std::function<void()> changed) {
  // The header's own click rebuilds after its handler returned, like every other change.
  changed_ = [context, changed] {
    QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
  };
  QObject::connect(&hubs_, &ConnectionStore::connectionsChanged, context, std::move(changed),
                   Qt::QueuedConnection);
}

PreferenceGroups PreferencesAccountViewController::setupConnections() const {
  const QList<SavedConnection>& connections = hubs_.connections();
  if (connections.isEmpty()) return {};
  PreferenceItem header;
  header.type = PreferenceType::disclosure;
  header.title = QStringLiteral("Connections");
  header.image = PreferenceImage{QStringLiteral("link"), {}};
  header.isOn = expanded_;
  header.onClick = [this] {
    expanded_ = !expanded_;
    if (changed_) changed_();
  };
  QList<PreferenceItem> rows{header};
  if (expanded_) {
    for (const SavedConnection& connection : connections) rows << hubItem(connection);
  }
  return {rows};
}

PreferenceItem PreferencesAccountViewController::hubItem(const SavedConnection& connection) const {
  PreferenceItem item;
  item.type = PreferenceType::button;
  item.title = connection.title;
  if (!connection.detail.isEmpty()) item.subtitle = connection.detail;
  item.image = PreferenceImage{QStringLiteral("network"), {}};
  item.buttonTitle = QStringLiteral("Disconnect");
  const NativeLib* lib = &lib_;
  item.onClick = [this, lib, connection] {
    if (!confirm) return;
    confirm({QStringLiteral("Disconnect ") + connection.title + QStringLiteral("?"),
                   QStringLiteral("This removes its lights from Lumora. You can add it again later."),
                   QStringLiteral("Disconnect"),
                   [lib, id = connection.id] { lib->forgetConnection(id); }});
  };
  return item;
}

}  // namespace lumora::app
