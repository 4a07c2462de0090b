// The Account pane: the Connections group over the engine's saved connections (Hue bridges,
// Home Assistant servers), each with a Disconnect that asks first.
#pragma once

#include <QObject>

#include "app/engine/native_pairing.h"
#include "app/settings/preference_item.h"

namespace lumora::app {

class ConnectionStore;
class NativeLib;

class PreferencesAccountViewController : public PreferencesContent {
 public:
  // `lib` forgets a connection; the store then announces the shorter list.
  PreferencesAccountViewController(ConnectionStore& hubs, const NativeLib& lib)
      : hubs_(hubs), lib_(lib) {}
  PreferenceGroups sections() const override { return setupConnections(); }
  void connectChanges(QObject* context, std::function<void()> changed) override;

  // The Connections group: none while there is nothing to list, else its header and, expanded,
  // one row per saved connection in the engine's order.
  PreferenceGroups setupConnections() const;
  PreferenceItem hubItem(const SavedConnection& connection) const;
  bool connectionsExpanded() const { return expanded_; }

 private:
  ConnectionStore& hubs_;
  const NativeLib& lib_;
  // The header's state, flipped by its own row.
  mutable bool expanded_ = false;
  std::function<void()> changed_;
};

}  // namespace lumora::app
