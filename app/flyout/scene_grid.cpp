/*
 * Turns the scene list into two columns of cards with a frame for each, and runs the cards' hover,
 * menus and drags. A list from the store goes through apply into columns_; applyIfChanged derives
 * shown_ from that and the drag state, brings the model rows into line and calls relayout, which
 * computes the frames. Measured heights come back through setCardHeight and start another
 * relayout. A drag runs beginDrag, dragMoved, perhaps drop, then endDrag; until drop succeeds it
 * alters shown_ but leaves columns_ as it was.
 */
#include "app/flyout/scene_grid.h"

#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <cmath>

#include "app/stores/reduce_motion.h"

namespace lumora::app {

// At width 450 a column is (450 - 20 - 20 - 10) / 2 = 200 wide and the second starts at x = 230.
// Heights 100 and 50 put the second card at y = 18 + 100 + 10 = 128, so it ends at 178 and the
// content is 196 high.
MasonryLayout::Result MasonryLayout::layout(double width, const QList<QList<double>>& heights) {
  Result out;
  if (heights.isEmpty()) {
    out.contentHeight = kTop + kBottom;
    return out;
  }
  // The floor of 0 keeps frames from getting a negative width: 30 would otherwise give -10.
  const double w = std::max(0.0, (width - kLeft - kRight - kSpacing) / 2);
  out.columnWidth = w;
  // Tracks the bottom edge of the lowest card, not y, which already includes the spacing after it.
  // Starting at the top inset makes empty columns come out 36 high too.
  double lowest = kTop;
  for (qsizetype i = 0; i < heights.size() && i < 2; ++i) {
    const double x = kLeft + static_cast<double>(i) * (w + kSpacing);
    double y = kTop;
    QList<QRectF> column;
    for (const double h : heights[i]) {
      column.push_back(QRectF(x, y, w, h));
      lowest = std::max(lowest, y + h);
      y += h + kSpacing;
    }
    out.frames.push_back(std::move(column));
  }
  out.contentHeight = lowest + kBottom;
  return out;
}

SceneGrid::SceneGrid(const NativeLib& lib, QObject* parent)
    : QAbstractListModel(parent), lib_(lib) {
  // The actions keep using this pointer, so the library object must outlive the grid.
  const NativeLib* l = &lib_;
  actions_.toggle = [l](const QString& id) { l->sceneToggle(id); };
  actions_.apply = [l](const QString& id) { l->sceneApply(id); };
  actions_.update = [l](const QString& id) { l->sceneRecapture(id); };
  actions_.rename = [this](const SceneItem& s) { emit renameRequested(s.id, s.name); };
  actions_.remove = [l](const QString& id) { l->sceneDelete(id); };
  actions_.move = [l](const QString& id, int column, int slot) {
    return l->sceneMove(id, column, slot);
  };
  // Gives contentHeight its empty value of 36 and queues a first height report before any store is
  // set.
  relayout();
}

void SceneGrid::setStore(SceneStore* store) {
  // Dropping the old connections first means that setting the same store again leaves one
  // connection, not two.
  if (store_ != nullptr) disconnect(store_, nullptr, this, nullptr);
  store_ = store;
  if (store_ != nullptr) {
    connect(store_, &SceneStore::scenesChanged, this, [this] { apply(store_->scenes()); });
    apply(store_->scenes());
  } else {
    apply({});
  }
}

// The edit action depends on what the engine supports at the time of this call, so it has to be
// called again if that changes; newScene asks anew each time.
void SceneGrid::setDrafts(NativeSceneDraftStore* drafts) {
  drafts_ = drafts;
  if (drafts_ == nullptr || !lib_.supportsSceneDrafts()) {
    actions_.edit = nullptr;
    return;
  }
  // The action holds a guarded pointer and does nothing once the draft store is gone.
  QPointer<NativeSceneDraftStore> held(drafts_);
  actions_.edit = [held](const QString& id) {
    if (held != nullptr) held->open(id);
  };
}

void SceneGrid::setLinkStore(SceneLinkStore* links) {
  // Set even for a null store, so an explicit null also stops menuFor from picking up the shared
  // one.
  linksSet_ = true;
  watchLinks(links);
  QPointer<SceneLinkStore> held(links);
  actions_.linkItems = [held](const QString& id) {
    return held != nullptr ? held->menuItems(id) : QList<MenuEntry>{};
  };
}

void SceneGrid::watchLinks(SceneLinkStore* links) {
  // menuFor may come here on every menu; a second connection to the same store would show each
  // prompt twice.
  if (links == links_) return;
  if (links_ != nullptr) disconnect(links_, nullptr, this, nullptr);
  links_ = links;
  if (links_ != nullptr)
    connect(links_, &SceneLinkStore::promptShown, this, &SceneGrid::promptShown);
}

// The dragged id goes out before the placeholder goes in, so a slot counts the remaining cards.
// With A, B, C in column 0, A dragged and the gap at slot 1, the result is B, placeholder, C.
QList<QStringList> SceneGrid::snapshotColumns(const QList<QStringList>& columns,
                                              const std::optional<QString>& draggingId,
                                              const std::optional<Place>& gap) {
  QList<QStringList> out = columns;
  if (draggingId) {
    for (QStringList& column : out) column.removeAll(*draggingId);
  }
  // A gap outside the columns adds no placeholder, and a slot past the end is clamped to the end.
  if (gap && gap->column >= 0 && gap->column < out.size()) {
    QStringList& column = out[gap->column];
    const qsizetype slot = std::clamp<qsizetype>(gap->slot, 0, column.size());
    column.insert(slot, kPlaceholderId);
  }
  return out;
}

void SceneGrid::apply(const QList<SceneItem>& scenes) {
  // The previous scenes are copied before the map is cleared, to tell which cards differ.
  const QHash<QString, SceneItem> old = scenesById_;
  const bool hadScenes = hasScenes();
  scenesById_.clear();
  QList<QStringList> columns{{}, {}};
  QStringList changed;
  for (const SceneItem& s : scenes) {
    // The first of a repeated id wins, in the map and in the columns.
    if (scenesById_.contains(s.id)) continue;
    scenesById_.insert(s.id, s);
    // Any column number other than 1 lands in the first column, so no scene is lost.
    columns[s.column == 1 ? 1 : 0].push_back(s.id);
    const auto was = old.constFind(s.id);
    // A new id is not listed here: it gets its content with the row that applyIfChanged inserts.
    if (was != old.constEnd() && !(*was == s)) changed.push_back(s.id);
  }
  columns_ = std::move(columns);
  // The welcome page reported in between: the grid's next height goes out even when unchanged.
  if (!hadScenes && hasScenes()) reported_.reset();
  // False on the first call, so the first list appears without movement. This runs before
  // reconfigure, which looks up the rows as they are after the change.
  applyIfChanged(hasApplied_);
  hasApplied_ = true;
  reconfigure(changed);
  emit scenesChanged();
}

void SceneGrid::applyIfChanged(bool animating) {
  const QList<QStringList> wanted = snapshotColumns(columns_, draggingId_, gap_);
  if (wanted == shown_) return;
  shown_ = wanted;
  const bool animates = animating && !ReduceMotion::shared().on();
  // Announced before rows and frames change, so the cards already know whether to animate when
  // their new frames arrive.
  if (animates != animates_) {
    animates_ = animates;
    emit animatesChanged();
  }
  QSet<QString> present;
  for (const QStringList& column : shown_) {
    for (const QString& id : column) present.insert(id);
  }
  // The dragged card keeps its item, hidden, so the grip that drags it lives on.
  if (draggingId_) present.insert(*draggingId_);
  // Going backwards keeps the indexes still to be visited valid after a removal. Height and frame
  // go with the row, so a card that returns counts as 0 high until it is measured again.
  for (qsizetype i = rows_.size() - 1; i >= 0; --i) {
    if (present.contains(rows_[i])) continue;
    beginRemoveRows({}, static_cast<int>(i), static_cast<int>(i));
    frames_.remove(rows_[i]);
    heights_.remove(rows_[i]);
    rows_.removeAt(i);
    endRemoveRows();
  }
  if (hoveredId_ && !present.contains(*hoveredId_)) hoveredId_.reset();
  // New rows go at the end whatever their column; position on screen comes from the frame roles,
  // not from row order.
  for (const QStringList& column : shown_) {
    for (const QString& id : column) {
      if (rows_.contains(id)) continue;
      const int row = static_cast<int>(rows_.size());
      beginInsertRows({}, row, row);
      rows_.push_back(id);
      endInsertRows();
    }
  }
  // Runs last, because frame changes are announced through rows that must exist by now.
  relayout();
}

// Announces the content and hover roles; relayout announces the frame roles. Ids without a row are
// skipped, such as a hovered card that has been removed.
void SceneGrid::reconfigure(const QStringList& ids) {
  for (const QString& id : ids) {
    const qsizetype row = rows_.indexOf(id);
    if (row < 0) continue;
    ++reconfigured_[id];
    const QModelIndex at = index(static_cast<int>(row));
    emit dataChanged(at, at, {NameRole, LightsRole, CountTextRole, IsActiveRole, HoveringRole});
  }
}

void SceneGrid::relayout() {
  QList<QList<double>> heights;
  for (const QStringList& column : shown_) {
    QList<double> h;
    // A card not measured yet counts as 0 high, so the cards below it move down once it reports.
    for (const QString& id : column) h.push_back(heights_.value(id, 0));
    heights.push_back(std::move(h));
  }
  layout_ = MasonryLayout::layout(width_, heights);
  for (qsizetype c = 0; c < layout_.frames.size(); ++c) {
    for (qsizetype i = 0; i < layout_.frames[c].size(); ++i) {
      const QString& id = shown_[c][i];
      const QRectF frame = layout_.frames[c][i];
      // Limits the signals to cards whose frame changed. A new id compares as an empty frame at 0,
      // 0, which no laid-out card matches because x is at least 20.
      if (frames_.value(id) == frame) continue;
      frames_.insert(id, frame);
      const qsizetype row = rows_.indexOf(id);
      if (row < 0) continue;
      const QModelIndex at = index(static_cast<int>(row));
      emit dataChanged(at, at, {FrameXRole, FrameYRole, FrameWidthRole});
    }
  }
  // This is the grid's own signal, which hides the model base class's signal of the same name. It
  // notifies width and contentHeight and does not tell views that rows were reordered.
  emit layoutChanged();
  scheduleReport();
}

// Several relayouts in one turn share one timer, and the height is read when it fires, so the last
// layout is the one reported.
void SceneGrid::scheduleReport() {
  if (reportPending_) return;
  reportPending_ = true;
  QTimer::singleShot(0, this, [this] {
    reportPending_ = false;
    const double h = std::ceil(layout_.contentHeight);
    // Both heights are whole numbers: 196.2 and 196.9 both round up to 197 and give one report.
    if (reported_ && std::abs(h - *reported_) <= 0.5) return;
    reported_ = h;
    emit contentHeightReported(h);
  });
}

std::optional<QRectF> SceneGrid::frameOf(const QString& id) const {
  const auto it = frames_.constFind(id);
  if (it == frames_.constEnd()) return std::nullopt;
  return *it;
}

void SceneGrid::setWidth(double width) {
  if (width == width_) return;
  width_ = width;
  relayout();
}

int SceneGrid::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

namespace {

QString countText(qsizetype n) {
  return n == 1 ? QStringLiteral("1 light") : QString::number(n) + QStringLiteral(" lights");
}

}  // namespace

QVariant SceneGrid::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const QString& id = rows_[index.row()];
  // The placeholder has a row but no scene, and so does a dragged card whose scene has left the
  // list; both get empty content.
  const auto it = scenesById_.constFind(id);
  const QRectF frame = frames_.value(id);
  switch (role) {
    case SceneIdRole:
      return id;
    case NameRole:
      return it != scenesById_.constEnd() ? it->name : QString();
    case LightsRole: {
      QVariantList lights;
      if (it != scenesById_.constEnd()) {
        for (const SceneLight& l : it->lights) {
          lights.push_back(QVariantMap{{QStringLiteral("icon"), l.icon},
                                       {QStringLiteral("swatch"), double(l.swatchARGB)}});
        }
      }
      return lights;
    }
    case CountTextRole:
      return countText(it != scenesById_.constEnd() ? it->lights.size() : 0);
    case IsActiveRole:
      return it != scenesById_.constEnd() && it->isActive;
    case HoveringRole:
      return hoveredId_ && *hoveredId_ == id;
    case FrameXRole:
      return frame.x();
    case FrameYRole:
      return frame.y();
    case FrameWidthRole:
      return frame.width();
    default:
      return {};
  }
}

QHash<int, QByteArray> SceneGrid::roleNames() const {
  return {{SceneIdRole, "sceneId"},     {NameRole, "name"},         {LightsRole, "lights"},
          {CountTextRole, "countText"}, {IsActiveRole, "isActive"}, {HoveringRole, "hovering"},
          {FrameXRole, "frameX"},       {FrameYRole, "frameY"},     {FrameWidthRole, "frameWidth"}};
}

void SceneGrid::toggle(const QString& sceneId) {
  if (actions_.toggle) actions_.toggle(sceneId);
}

void SceneGrid::setHovered(const QString& sceneId, const QString& leaving) {
  const std::optional<QString> next =
      sceneId.isEmpty() ? std::nullopt : std::optional<QString>(sceneId);
  // A late exit from a card that is no longer the hovered one changes nothing.
  if (!next && hoveredId_ != leaving) return;
  if (next == hoveredId_) return;
  const std::optional<QString> previous = hoveredId_;
  hoveredId_ = next;
  QStringList ids;
  if (previous) ids << *previous;
  if (next) ids << *next;
  // Both cards are refreshed, so the old one loses its hover state as the new one gains it.
  reconfigure(ids);
}

void SceneGrid::setCardHeight(const QString& sceneId, double height) {
  // The placeholder is the dragged card's height, whatever its item measures.
  if (sceneId == kPlaceholderId) return;
  const double h = std::ceil(height);
  const auto it = heights_.constFind(sceneId);
  // Ignoring equal rounded heights keeps a repeated measurement from starting another layout.
  if (it != heights_.constEnd() && std::abs(*it - h) <= 0.5) return;
  // A late report from a card whose row is gone must not leave a height behind for that id.
  if (!rows_.contains(sceneId)) return;
  heights_.insert(sceneId, h);
  relayout();
}

QVariantList SceneGrid::menuFor(const QString& sceneId) {
  // Cleared before the lookup, so a path from the previous menu finds nothing if this scene no
  // longer exists.
  menu_.clear();
  afterClose_.clear();
  const auto it = scenesById_.constFind(sceneId);
  if (it == scenesById_.constEnd()) return {};
  if (!linksSet_) watchLinks(SceneLinkStore::existing());
  // The entries are kept because chooseMenuEntry resolves its path against this very list.
  menu_ = actions_.menu(*it);
  return MenuEntry::describe(menu_);
}

void SceneGrid::chooseMenuEntry(const QString& path) {
  const MenuEntry* entry = MenuEntry::at(menu_, path);
  if (entry == nullptr || !entry->run) return;
  if (entry->afterClose) {
    // The function is copied, so it survives menu_ being rebuilt before it runs.
    afterClose_.push_back(entry->run);
  } else {
    entry->run();
  }
}

void SceneGrid::menuClosed() {
  // Taken out of the member first, so entries chosen from a menu opened meanwhile wait for their
  // own close. The timer is bound to the grid and does not fire once the grid is destroyed.
  QList<std::function<void()>> run = std::move(afterClose_);
  afterClose_.clear();
  if (run.isEmpty()) return;
  QTimer::singleShot(0, this, [run] {
    for (const auto& f : run) f();
  });
}

void SceneGrid::newScene() {
  if (!supported() || store_ == nullptr) return;
  if (drafts_ != nullptr && lib_.supportsSceneDrafts()) {
    drafts_->open({});
    return;
  }
  lib_.sceneCapture(store_->suggestedName());
}

bool SceneGrid::canMove() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_scene_column != nullptr && t.lm_scene_move != nullptr &&
         t.lm_scene_drop_column != nullptr && t.lm_scene_drop_target != nullptr;
}

// Records where the drag starts but leaves the shown columns alone; the first dragMoved changes
// those. A second drag is refused until endDrag.
bool SceneGrid::beginDrag(const QString& sceneId, double x, double y) {
  if (!canMove() || draggingId_ || sceneId == kPlaceholderId) return false;
  std::optional<Place> place;
  for (int c = 0; c < columns_.size() && !place; ++c) {
    const qsizetype slot = columns_[c].indexOf(sceneId);
    if (slot >= 0) place = Place{c, static_cast<int>(slot)};
  }
  if (!place) return false;
  const QRectF frame = frames_.value(sceneId);
  draggingHeight_ = heights_.value(sceneId, frame.height());
  // Distances from the pointer to the drag image. For a card from y = 128 to 178 and x = 20 to
  // 220, gripped at (50, 150), above is 150 - 118 = 32, below is 188 - 150 = 38 and centre is 120
  // - 50 = 70.
  ghost_.above = y - (frame.top() - kDragMargin);
  ghost_.below = frame.bottom() + kDragMargin - y;
  ghost_.centre = frame.center().x() - x;
  draggingId_ = sceneId;
  home_ = place;
  gap_ = place;
  emit dragChanged();
  return true;
}

void SceneGrid::dragMoved(double x, double y, const QRectF& visible, const QSizeF& hint) {
  if (!draggingId_) return;
  // The first move takes the card out and shows the placeholder at its place.
  if (!rows_.contains(kPlaceholderId)) {
    // Must be stored before applyIfChanged, whose relayout reads it; setCardHeight ignores the
    // placeholder.
    heights_.insert(kPlaceholderId, draggingHeight_);
    applyIfChanged(true);
  }
  const QPointF p(x, y);
  retarget(p);
  const double w = hint.width();
  const double h = hint.height();
  // The left limit is applied last, so a hint wider than the visible part keeps its left edge in
  // view.
  double hx = std::max(std::min(p.x() + ghost_.centre - w / 2, visible.right() - w), visible.left());
  // The hint goes 4 below the drag image, or 4 above it if it would pass the bottom. With the
  // pointer at 150, below 38, above 32 and a 24 high hint, it sits at 192, or at 90 when the
  // visible part ends at 200. If neither fits, it rests on the bottom edge.
  double hy = p.y() + ghost_.below + 4;
  if (hy + h > visible.bottom()) {
    hy = p.y() - ghost_.above - 4 - h;
    if (hy < visible.top()) hy = std::max(visible.top(), visible.bottom() - h);
  }
  setHint(true, QRectF(hx, hy, w, h));
}

void SceneGrid::retarget(QPointF p) {
  // While the pointer is over the placeholder the gap stays, so cards moving aside do not make it
  // jump back and forth.
  if (const auto frame = frameOf(kPlaceholderId); frame && frame->contains(p)) return;
  const auto& t = lib_.table();
  if (!lib_.isLoaded() || t.lm_scene_drop_column == nullptr) return;
  const int column = t.lm_scene_drop_column(p.x(), width_);
  if (column < 0 || column >= shown_.size() || column >= layout_.frames.size()) return;
  QList<QRectF> cards;
  // The placeholder is left out, so the slot that comes back counts the other cards, as
  // snapshotColumns expects.
  for (qsizetype i = 0; i < shown_[column].size() && i < layout_.frames[column].size(); ++i) {
    if (shown_[column][i] != kPlaceholderId) cards.push_back(layout_.frames[column][i]);
  }
  const auto target = lib_.sceneDropTarget(p.y(), cards, std::nullopt);
  if (!target) return;
  const Place next{column, target->slot};
  if (gap_ && *gap_ == next) return;
  gap_ = next;
  applyIfChanged(true);
}

void SceneGrid::setHint(bool shown, QRectF rect) {
  // While hidden, a differing rectangle is no change, and hint_ keeps its last place.
  if (shown == hintShown_ && (!shown || rect == hint_)) return;
  hintShown_ = shown;
  if (shown) hint_ = rect;
  emit hintChanged();
}

void SceneGrid::dragExited() {
  setHint(false);
  if (!draggingId_) return;
  // The drag itself goes on: coming back over the grid picks a new gap, and a drop while the gap
  // is home moves nothing.
  gap_ = home_;
  applyIfChanged(true);
}

bool SceneGrid::drop() {
  if (!draggingId_ || !gap_ || !home_ || *gap_ == *home_) return false;
  if (!actions_.move || !actions_.move(*draggingId_, gap_->column, gap_->slot)) return false;
  // Mirrors the engine's move at once, since endDrag rebuilds the shown columns from columns_ and
  // would otherwise put the card back at its old place. Removing before inserting keeps the slot's
  // meaning: A from A, B, C at slot 2 gives B, C, A.
  for (QStringList& column : columns_) column.removeAll(*draggingId_);
  QStringList& into = columns_[gap_->column];
  into.insert(std::clamp<qsizetype>(gap_->slot, 0, into.size()), *draggingId_);
  return true;
}

void SceneGrid::endDrag() {
  setHint(false);
  if (!draggingId_) return;
  // The drag state is cleared before applyIfChanged, which then shows the card in its column again
  // and removes the placeholder's row, height and frame.
  draggingId_.reset();
  home_.reset();
  gap_.reset();
  applyIfChanged(true);
  draggingHeight_ = 0;
  emit dragChanged();
}

void SceneGrid::renameScene(const QString& sceneId, const QString& name) {
  lib_.sceneRename(sceneId, name);
}

void SceneGrid::answerPrompt(bool confirmed) {
  // Without a link store the answer is dropped.
  if (links_ != nullptr) links_->answerPrompt(confirmed);
}

}  // namespace lumora::app
