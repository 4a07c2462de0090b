// What a scene card can do, as the Scenes pane wires it to the engine, and the card's menu built
// from it anew each time it opens.
#pragma once

#include <QList>
#include <QString>
#include <functional>

#include "app/stores/scene_link_store.h"
#include "app/stores/scene_store.h"

namespace lumora::app {

struct SceneCardActions {
  std::function<void(const QString&)> toggle;
  std::function<void(const QString&)> apply;
  // Optional: "Edit…" is offered only when it is set.
  std::function<void(const QString&)> edit;
  std::function<void(const QString&)> update;
  // Runs after the menu has closed, with the card's item as it was configured.
  std::function<void(const SceneItem&)> rename;
  std::function<void(const QString&)> remove;
  std::function<bool(const QString&, int column, int slot)> move;
  // The scene-link submenus of a scene; the shared link store's unless a test hands in others.
  std::function<QList<MenuEntry>(const QString&)> linkItems = &SceneLinkMenus::menuItems;

  // "Apply", ["Edit…"], "Update to current lights", "Rename…", separator, [link submenus,
  // separator], "Delete". Delete runs at once, without asking.
  QList<MenuEntry> menu(const SceneItem& scene) const;
};

}  // namespace lumora::app
