#include "app/flyout/scene_card_actions.h"

namespace lumora::app {
namespace {

MenuEntry item(const QString& title, std::function<void()> run, bool afterClose = false) {
  MenuEntry e;
  e.title = title;
  e.run = std::move(run);
  e.afterClose = afterClose;
  return e;
}

// Calls `f` with `arg` when it is set.
template <class F, class A>
std::function<void()> call(const F& f, const A& arg) {
  return [f, arg] {
    if (f) f(arg);
  };
}

}  // namespace

QList<MenuEntry> SceneCardActions::menu(const SceneItem& scene) const {
  QList<MenuEntry> out;
  out << item(QStringLiteral("Apply"), call(apply, scene.id));
  if (edit) out << item(QStringLiteral("Edit\u2026"), call(edit, scene.id));
  out << item(QStringLiteral("Update to current lights"), call(update, scene.id));
  out << item(QStringLiteral("Rename\u2026"), call(rename, scene), true);
  out << MenuEntry::separator();
  const QList<MenuEntry> links = linkItems ? linkItems(scene.id) : QList<MenuEntry>{};
  if (!links.isEmpty()) {
    out << links;
    out << MenuEntry::separator();
  }
  out << item(QStringLiteral("Delete"), call(remove, scene.id));
  return out;
}

}  // namespace lumora::app
