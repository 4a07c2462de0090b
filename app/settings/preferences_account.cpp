/*
 * Turns the state of two stores into rows and sends row clicks on to the engine library. Every
 * build reads the stores afresh, so a row is a snapshot that stays as it was until the next build.
 * The callback given to connectChanges asks for that build: both stores' signals queue it, and so
 * does the header's click, which alters only expanded_ and has no store to announce it. Row
 * handlers hold pointers to a store, the library or this object, so all of these must outlive the
 * rows.
 */
#include "app/settings/preferences_account.h"

#include "app/engine/native_lib.h"
#include "app/stores/connection_store.h"
#include "app/stores/sidus_store.h"

namespace lumora::app {

// The header's handler keeps `context` as a plain pointer, so `context` must still exist whenever
// the header is clicked.
void PreferencesAccountViewController::connectChanges(QObject* context,
                                                      std::function<void()> changed) {
  // The header's own click rebuilds after its handler returned, like every other change.
  changed_ = [context, changed] {
    QMetaObject::invokeMethod(context, changed, Qt::QueuedConnection);
  };
  QObject::connect(&sidus_, &SidusStore::changed, context, changed, Qt::QueuedConnection);
  QObject::connect(&hubs_, &ConnectionStore::connectionsChanged, context, std::move(changed),
                   Qt::QueuedConnection);
}

PreferenceGroups PreferencesAccountViewController::setupConnections() const {
  const QList<SavedConnection>& connections = hubs_.connections();
  if (!sidus_.isSignedIn() && connections.isEmpty()) return {};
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
    // Cloud rows come first; the list is empty while signed out, so a signed-out user with saved
    // connections sees only those.
    rows << amaranItems();
    for (const SavedConnection& connection : connections) rows << hubItem(connection);
  }
  return {rows};
}

QList<PreferenceItem> PreferencesAccountViewController::amaranItems() const {
  if (!sidus_.isSignedIn()) return {};
  PreferenceItem account;
  account.type = PreferenceType::button;
  account.title = QStringLiteral("amaran account");
  if (!sidus_.email().isEmpty()) account.subtitle = sidus_.email();
  account.image = PreferenceImage{QStringLiteral("person.fill"), {}};
  account.buttonTitle = QStringLiteral("Sign out");
  account.isEnabled = !sidus_.busy();
  SidusStore* sidus = &sidus_;
  const NativeLib* lib = &lib_;
  account.onClick = [sidus, lib] {
    // Without the engine nothing would ever clear the busy mark, so nothing starts.
    if (!lib->isLoaded() || lib->table().lm_sidus_sign_out == nullptr) return;
    // Set before the call, so a report that arrives during the call is not overwritten by a late
    // busy mark.
    sidus->setBusy(true);
    lib->table().lm_sidus_sign_out();
  };
  PreferenceItem resync;
  resync.type = PreferenceType::link;
  resync.title = QStringLiteral("Re-sync lights");
  resync.image = PreferenceImage{QStringLiteral("arrow.clockwise"), {}};
  resync.isEnabled = !sidus_.busy();
  // Busy hides an old error, and an error hides an old result. With an error and a result both
  // stored, only the error shows.
  if (sidus_.busy()) {
    resync.subtitle = QStringLiteral("Working\u2026");
  } else if (!sidus_.lastError().isEmpty()) {
    resync.subtitle = sidus_.lastError();
  } else if (!sidus_.resultMessage().isEmpty()) {
    resync.subtitle = sidus_.resultMessage();
  }
  resync.onClick = [sidus, lib] {
    if (!lib->isLoaded() || lib->table().lm_sidus_refresh == nullptr) return;
    sidus->refresh();
  };
  return {account, resync};
}

PreferenceItem PreferencesAccountViewController::hubItem(const SavedConnection& connection) const {
  PreferenceItem item;
  item.type = PreferenceType::button;
  item.title = connection.title;
  if (!connection.detail.isEmpty()) item.subtitle = connection.detail;
  item.image = PreferenceImage{QStringLiteral("network"), {}};
  item.buttonTitle = QStringLiteral("Disconnect");
  const NativeLib* lib = &lib_;
  // The connection is captured by value, since the store's list may change while the row is still
  // on screen. The confirmed action keeps just the id.
  item.onClick = [this, lib, connection] {
    // Without a confirm handler the click does nothing; it never disconnects unasked.
    if (!confirm) return;
    confirm({QStringLiteral("Disconnect ") + connection.title + QStringLiteral("?"),
                   QStringLiteral("This removes its lights from Lumora. You can add it again later."),
                   QStringLiteral("Disconnect"),
                   [lib, id = connection.id] { lib->forgetConnection(id); }});
  };
  return item;
}

}  // namespace lumora::app
