// The Account pane: the Connections group over the amaran vendor-cloud account (sign out,
// re-sync) and the engine's saved connections (Hue bridges, Home Assistant servers), each with a
// Disconnect that asks first.
#pragma once

#include <QObject>

#include "app/engine/native_pairing.h"
#include "app/settings/preference_item.h"

namespace lumora::app {

class ConnectionStore;
class NativeLib;
class SidusStore;

class PreferencesAccountViewController : public PreferencesContent {
 public:
  // `lib` forgets a connection and signs out; the stores then announce the change.
  PreferencesAccountViewController(SidusStore& sidus, ConnectionStore& hubs, const NativeLib& lib)
      : sidus_(sidus), hubs_(hubs), lib_(lib) {}
  PreferenceGroups sections() const override { return setupConnections(); }
  void connectChanges(QObject* context, std::function<void()> changed) override;

  // The Connections group: none while signed out with nothing saved, else its header and,
  // expanded, the vendor-cloud rows and one row per saved connection in the engine's order.
  PreferenceGroups setupConnections() const;
  // "amaran account" and "Re-sync lights"; none while signed out.
  QList<PreferenceItem> amaranItems() const;
  PreferenceItem hubItem(const SavedConnection& connection) const;
  bool connectionsExpanded() const { return expanded_; }

 private:
  SidusStore& sidus_;
  ConnectionStore& hubs_;
  const NativeLib& lib_;
  // The header's state, flipped by its own row.
  mutable bool expanded_ = false;
  std::function<void()> changed_;
};

}  // namespace lumora::app
