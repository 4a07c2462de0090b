/*
 * Turns the engine's texts and JSON about scene links into menu entries and prompts. menuItems
 * asks each supported source for its status, action and choices, and gives the entries closures
 * that call the engine when chosen. A fix-it action is a loop: runSceneLinkAction fetches a
 * prompt, show keeps it and emits it, and answerPrompt takes it away and fetches the next until
 * none comes or the restart is sent. Engine notices take a separate way, through a static function
 * that posts to the main thread and reaches the store that registered last.
 */
#include "app/stores/scene_link_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<SceneLinkStore> g_notified;
// The store that shared() and existing() hand out, which need not be the one that gets the
// notices: making a store registers it, but only shared() or install() puts it here. As a QPointer
// it turns null when the store is destroyed.
QPointer<SceneLinkStore> g_shared;

// The submenus appear in this order, and a source missing here gets no submenu.
constexpr SceneLinkSourceKind kSources[] = {SceneLinkSourceKind::kivo, SceneLinkSourceKind::obs};

int32_t raw(SceneLinkSourceKind kind) { return static_cast<int32_t>(kind); }

// Any kind other than obs gets the Kivo title, so a new kind needs its own case here.
QString linkTitle(SceneLinkSourceKind kind) {
  return kind == SceneLinkSourceKind::obs ? QStringLiteral("Link to OBS scene")
                                          : QStringLiteral("Link to Kivo scene");
}

// Reads a required string key; false when it is missing or of another type.
bool readString(const QJsonObject& o, const char* key, QString& out) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) return false;
  out = v.toString();
  return true;
}

}  // namespace

// Checks a number before it becomes a kind. A plain cast would let 2 through as a kind without a
// name; here it gives nullopt.
std::optional<SceneLinkSourceKind> sceneLinkSourceKind(int32_t value) {
  if (value == 0) return SceneLinkSourceKind::kivo;
  if (value == 1) return SceneLinkSourceKind::obs;
  return std::nullopt;
}

// A submenu's children go through the same function and are joined into its one string, so the
// result has one string per top-level entry. A submenu without children reads "title>".
QStringList MenuEntry::titles(const QList<MenuEntry>& entries) {
  QStringList out;
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case Kind::separator:
        out << QStringLiteral("-");
        break;
      case Kind::submenu:
        out << e.title + QStringLiteral(">") + titles(e.children).join(QLatin1Char('|'));
        break;
      case Kind::item:
        out << e.title;
        break;
    }
  }
  return out;
}

// Builds each path from positions: the second child of the sixth entry gets prefix "5" and becomes
// "5/1". The closures are left out, so a caller finds the entry to run by passing the path to at()
// with the same list.
QVariantList MenuEntry::describe(const QList<MenuEntry>& entries, const QString& prefix) {
  QVariantList out;
  for (qsizetype i = 0; i < entries.size(); ++i) {
    const MenuEntry& e = entries[i];
    const QString path =
        prefix.isEmpty() ? QString::number(i) : prefix + QLatin1Char('/') + QString::number(i);
    const char* kind = e.kind == Kind::separator ? "separator"
                       : e.kind == Kind::submenu ? "submenu"
                                                 : "item";
    out.push_back(QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                              {QStringLiteral("title"), e.title},
                              {QStringLiteral("enabled"), e.enabled},
                              {QStringLiteral("checkable"), e.checkable},
                              {QStringLiteral("checked"), e.checked},
                              {QStringLiteral("path"), path},
                              {QStringLiteral("children"), describe(e.children, path)}});
  }
  return out;
}

// Goes down one level per path part: "5/1" takes entry 5, then entry 1 of its children. An empty
// path splits into one empty part, which is no number, so it gives null. The result points into
// the list passed in and is valid only while that list lives unchanged.
const MenuEntry* MenuEntry::at(const QList<MenuEntry>& entries, const QString& path) {
  const QList<MenuEntry>* level = &entries;
  const MenuEntry* found = nullptr;
  for (const QString& part : path.split(QLatin1Char('/'))) {
    bool ok = false;
    const int i = part.toInt(&ok);
    if (!ok || level == nullptr || i < 0 || i >= level->size()) return nullptr;
    found = &(*level)[i];
    level = &found->children;
  }
  return found;
}

SceneLinkStore& SceneLinkStore::shared() {
  // Kept to the end of the process, as the engine may still post a notice at quit.
  if (g_shared == nullptr) g_shared = new SceneLinkStore(NativeLib::shared());
  return *g_shared;
}

// Only the pointer changes: the store held before is not deleted, and the caller still owns the
// new one.
void SceneLinkStore::install(SceneLinkStore* store) { g_shared = store; }

SceneLinkStore* SceneLinkStore::existing() { return g_shared; }

// The last store made takes over the notices, as there is one callback and one g_notified. When
// the engine lacks the function, the store works but never emits changed().
SceneLinkStore::SceneLinkStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  if (lib_.isLoaded() && lib_.table().lm_set_scene_links_changed_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_set_scene_links_changed_callback(&SceneLinkStore::sceneLinksChangedTrampoline);
  }
}

SceneLinkStore::~SceneLinkStore() {
  // Only the registered store may clear the callback; otherwise an older store going away would
  // silence a newer one. The comparison works here because the QPointer turns null later, in the
  // QObject destructor.
  if (g_notified == this && lib_.isLoaded() &&
      lib_.table().lm_set_scene_links_changed_callback != nullptr) {
    lib_.table().lm_set_scene_links_changed_callback(nullptr);
  }
}

void SceneLinkStore::sceneLinksChangedTrampoline() {
  // g_notified is read inside the posted function, on the main thread. If the store is destroyed
  // before that turn comes, the pointer is null and the notice is dropped.
  postToMain([] {
    if (g_notified != nullptr) emit g_notified->changed();
  });
}

// An unreadable answer and a source with no outside scenes both give an empty list, so callers
// cannot tell them apart.
QList<SceneLinkChoiceItem> SceneLinkStore::choices(SceneLinkSourceKind kind,
                                                   const QString& sceneId) const {
  const QJsonDocument doc =
      QJsonDocument::fromJson(lib_.sceneLinkChoicesJSON(raw(kind), sceneId).toUtf8());
  if (!doc.isArray()) return {};
  QList<SceneLinkChoiceItem> out;
  for (const QJsonValue& v : doc.array()) {
    // One element that does not read makes the whole answer unreadable.
    if (!v.isObject()) return {};
    const QJsonObject o = v.toObject();
    SceneLinkChoiceItem item;
    const QJsonValue linked = o.value(QLatin1String("linked"));
    if (!readString(o, "id", item.id) || !readString(o, "name", item.name) || !linked.isBool())
      return {};
    item.linked = linked.toBool();
    out.push_back(std::move(item));
  }
  return out;
}

// All five strings must be present, though they may be empty. Any other answer, an empty text
// included, gives nullopt and so ends the prompt sequence.
std::optional<SceneLinkPrompt> SceneLinkStore::runAction(SceneLinkSourceKind kind,
                                                         const QString& promptId) const {
  const QJsonDocument doc =
      QJsonDocument::fromJson(lib_.sceneLinkRunActionJSON(raw(kind), promptId).toUtf8());
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  SceneLinkPrompt p;
  if (!readString(o, "id", p.id) || !readString(o, "title", p.title) ||
      !readString(o, "message", p.message) || !readString(o, "action", p.action) ||
      !readString(o, "close", p.close)) {
    return std::nullopt;
  }
  return p;
}

void SceneLinkStore::restartObs() const {
  // The reply is dropped, so no further prompt follows a restart.
  lib_.sceneLinkRunActionJSON(raw(SceneLinkSourceKind::obs), QStringLiteral("obs-restart"));
}

QList<MenuEntry> SceneLinkStore::menuItems(const QString& sceneId) {
  const auto supported = lib_.isLoaded() ? lib_.table().lm_scene_link_supported : nullptr;
  if (supported == nullptr) return {};
  QList<MenuEntry> out;
  // The fix-it entry may run after the menu has closed, when the store could be gone; its closure
  // then finds null and does nothing.
  QPointer<SceneLinkStore> self(this);
  for (const SceneLinkSourceKind kind : kSources) {
    if (supported(raw(kind)) != 1) continue;
    MenuEntry sub;
    sub.kind = MenuEntry::Kind::submenu;
    sub.title = linkTitle(kind);
    if (const QString status = lib_.sceneLinkStatusText(raw(kind)); !status.isEmpty()) {
      MenuEntry line;
      line.title = status;
      line.enabled = false;
      sub.children.push_back(std::move(line));
    }
    if (const QString action = lib_.sceneLinkActionText(raw(kind)); !action.isEmpty()) {
      MenuEntry fix;
      fix.title = action;
      // This is only a mark: nothing here delays the call, so the code that runs the menu has to
      // wait for the close.
      fix.afterClose = true;
      fix.run = [self, kind] {
        if (self != nullptr) self->runSceneLinkAction(kind);
      };
      sub.children.push_back(std::move(fix));
    }
    for (const SceneLinkChoiceItem& c : choices(kind, sceneId)) {
      MenuEntry item;
      item.title = c.name;
      item.checkable = true;
      item.checked = c.linked;
      // Captures the binding and not the store, so the entry still works after the store is gone,
      // but the binding must outlive the menu. Both ids are copied into the closure.
      const NativeLib* lib = &lib_;
      item.run = [lib, kind, sceneId, id = c.id] { lib->sceneLinkToggle(raw(kind), sceneId, id); };
      sub.children.push_back(std::move(item));
    }
    out.push_back(std::move(sub));
  }
  return out;
}

void SceneLinkStore::runSceneLinkAction(SceneLinkSourceKind kind) {
  show(kind, runAction(kind, QString()));
}

void SceneLinkStore::show(SceneLinkSourceKind kind, std::optional<SceneLinkPrompt> prompt) {
  shownKind_ = kind;
  // Kept before the signal goes out, as a directly connected slot may call answerPrompt at once. A
  // missing prompt clears the old one and emits nothing.
  shown_ = std::move(prompt);
  if (shown_) emit promptShown(shown_->title, shown_->message, shown_->action, shown_->close);
}

void SceneLinkStore::answerPrompt(bool confirmed) {
  if (!shown_) return;
  // Copied and cleared before anything else, so a second answer to the same prompt finds none, and
  // the next step can put its own prompt in place. Confirming "obs-turn-on" asks the engine for
  // the step after it; confirming "obs-restart" sends the restart and ends there.
  const SceneLinkPrompt prompt = *shown_;
  shown_.reset();
  if (!confirmed || prompt.action.isEmpty()) return;
  if (prompt.id == QLatin1String("obs-restart")) {
    restartObs();
    return;
  }
  show(shownKind_, runAction(shownKind_, prompt.id));
}

QList<MenuEntry> SceneLinkMenus::menuItems(const QString& sceneId) {
  // Uses existing() and not shared(), so opening a menu never makes a store or registers a
  // callback.
  SceneLinkStore* store = SceneLinkStore::existing();
  return store != nullptr ? store->menuItems(sceneId) : QList<MenuEntry>{};
}

}  // namespace lumora::app
