// The app's thin access to the engine's scene links (OBS and Kivo Studio scenes that apply a
// light scene): each source's status line and fix-it action, the outside scenes offered for a
// light scene, the prompts of a fix-it action and the scene-link submenus of a scene card.
// Nothing is cached; every menu reads fresh values. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

// The link sources by their engine numbers.
enum class SceneLinkSourceKind : int32_t { kivo = 0, obs = 1 };

std::optional<SceneLinkSourceKind> sceneLinkSourceKind(int32_t raw);

struct SceneLinkChoiceItem {
  QString id;
  QString name;
  bool linked = false;
  friend bool operator==(const SceneLinkChoiceItem&, const SceneLinkChoiceItem&) = default;
};

struct SceneLinkPrompt {
  QString id;
  QString title;
  QString message;
  QString action;  // empty: nothing to confirm
  QString close;
  friend bool operator==(const SceneLinkPrompt&, const SceneLinkPrompt&) = default;
};

// One entry of a menu built anew each time it opens: an item, a disabled line, a separator or a
// submenu. `afterClose` entries run on the main thread's turn after the menu has closed.
struct MenuEntry {
  enum class Kind { item, separator, submenu };
  Kind kind = Kind::item;
  QString title;
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool afterClose = false;
  std::function<void()> run;
  QList<MenuEntry> children;

  static MenuEntry separator() {
    return MenuEntry{Kind::separator, {}, true, false, false, false, {}, {}};
  }
  // The titles as a menu shows them, "-" for a separator and submenus as "title>child|child".
  static QStringList titles(const QList<MenuEntry>& entries);
  // For QML: {kind, title, enabled, checkable, checked, path, children} per entry.
  static QVariantList describe(const QList<MenuEntry>& entries, const QString& prefix = {});
  // The entry at a path from `describe` ("2" or "5/1"); null when there is none.
  static const MenuEntry* at(const QList<MenuEntry>& entries, const QString& path);
};

class SceneLinkStore : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(SceneLinkStore)
  QML_UNCREATABLE("the app owns the scene link store")

 public:
  // The app's one store over the shared binding; the light store makes it before it starts the
  // engine's link sources.
  static SceneLinkStore& shared();
  // The app's own store stands in for the shared one while it lives.
  static void install(SceneLinkStore* store);
  // The shared store when there is one, else null; nothing makes it here.
  static SceneLinkStore* existing();
  explicit SceneLinkStore(const NativeLib& lib, QObject* parent = nullptr);
  ~SceneLinkStore() override;

  const NativeLib& lib() const { return lib_; }

  QList<SceneLinkChoiceItem> choices(SceneLinkSourceKind kind, const QString& sceneId) const;
  // One step of a source's fix-it action; the empty id asks for the first. None: nothing to ask.
  std::optional<SceneLinkPrompt> runAction(SceneLinkSourceKind kind, const QString& promptId) const;
  // OBS restarts through the engine, which runs in this process and restarts it itself.
  void restartObs() const;

  // One submenu per supported source, Kivo Studio first.
  QList<MenuEntry> menuItems(const QString& sceneId);

  // The prompt sequence of a source's fix-it action: the first prompt goes out through
  // `promptShown`; each answer goes on from there. Meant to run after the menu closed.
  void runSceneLinkAction(SceneLinkSourceKind kind);
  // The shown prompt's answer: `confirmed` when its first (action) button was chosen.
  Q_INVOKABLE void answerPrompt(bool confirmed);
  const std::optional<SceneLinkPrompt>& shownPrompt() const { return shown_; }

  // Registered with the engine; called on an engine thread, it only schedules the notice.
  static void sceneLinksChangedTrampoline();

 signals:
  void changed();
  void promptShown(const QString& title, const QString& message, const QString& action,
                   const QString& close);

 private:
  void show(SceneLinkSourceKind kind, std::optional<SceneLinkPrompt> prompt);

  const NativeLib& lib_;
  SceneLinkSourceKind shownKind_ = SceneLinkSourceKind::obs;
  std::optional<SceneLinkPrompt> shown_;
};

// The scene-link submenus of a scene card, over the shared link store.
struct SceneLinkMenus {
  static QList<MenuEntry> menuItems(const QString& sceneId);
};

}  // namespace lumora::app
