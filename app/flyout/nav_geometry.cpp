/*
 * Turns a pointer position into a zone and a band, and a row order into the list shown during a
 * drag. Nothing is stored: callers pass the order and rows each time, and a folder is simply a
 * group row followed directly by its member lights, so the answers depend on that adjacency. For a
 * drag, order() takes out a carried folder's members, gapAnchor() turns the engine's mark into the
 * row after the gap, and snapshotIds() removes the dragged row and inserts the gap there.
 */
#include "app/flyout/nav_geometry.h"

#include <algorithm>
#include <cmath>

namespace lumora::app {
namespace {

// A key without a row, such as the gap's id, is neither a group nor a member.
bool isGroup(const QHash<QString, NavRow>& rows, const QString& key) {
  const auto it = rows.constFind(key);
  return it != rows.cend() && it->kind == NavRow::Kind::group;
}

bool isMember(const QHash<QString, NavRow>& rows, const QString& key) {
  const auto it = rows.constFind(key);
  return it != rows.cend() && it->kind == NavRow::Kind::light && it->member;
}

// The first id after position `i` that is not the gap; nothing when none follows.
std::optional<QString> nextShown(const QList<QString>& ids, qsizetype i) {
  for (qsizetype j = i + 1; j < ids.size(); ++j) {
    if (ids[j] != NavGeometry::kPlaceholderId) return ids[j];
  }
  return std::nullopt;
}

}  // namespace

DropZone NavGeometry::zone(QPointF point, const ItemFrames& amongst, const ListBounds& listBounds) {
  for (const auto& [item, frame] : amongst) {
    // Edges count as inside, so on an edge shared by two rows the earlier one wins.
    if (frame.contains(point)) return DropZone::onRow(item);
  }
  if (!listBounds) return DropZone::belowAll();
  if (point.y() < listBounds->first) return DropZone::aboveAll();
  if (point.y() > listBounds->second) return DropZone::belowAll();
  std::optional<int> best;
  double bestDistance = 0;
  for (const auto& [item, frame] : amongst) {
    const double distance = std::abs(frame.center().y() - point.y());
    // Strictly less, so a tie keeps the earlier row: between rows at 0 to 48 and 56 to 104, y 52
    // is 28 from both centres and goes to the first.
    if (!best || distance < bestDistance) {
      best = item;
      bestDistance = distance;
    }
  }
  return best ? DropZone::besideRow(*best) : DropZone::belowAll();
}

CoreNavBand NavGeometry::band(double y, const QRectF& card, bool canGroup) {
  if (!canGroup) return y < card.center().y() ? CoreNavBand::above : CoreNavBand::below;
  if (card.height() <= 0) return CoreNavBand::middle;
  // The cap keeps the outer bands of a tall card small: a card 120 high has edges of 9.6, not 24,
  // while one 30 high has 6.
  const double edge = 0.2 * std::min(card.height(), 48.0);
  if (y <= card.top() + edge) return CoreNavBand::above;
  if (y >= card.bottom() - edge) return CoreNavBand::below;
  return CoreNavBand::middle;
}

std::optional<QString> NavGeometry::enclosingFolderRowId(const QString& key,
                                                         const QList<QString>& order,
                                                         const QHash<QString, NavRow>& rowsById) {
  // The walk starts at the key itself, so a group finds itself. Membership is not checked: a loose
  // light below a folder finds that folder too, which is why folderRows() asks isMember() first.
  for (qsizetype i = order.indexOf(key); i >= 0; --i) {
    if (isGroup(rowsById, order[i])) return order[i];
  }
  return std::nullopt;
}

QList<QString> NavGeometry::folderRows(const QString& key, const QList<QString>& order,
                                       const QHash<QString, NavRow>& rowsById) {
  QString folder = key;
  if (isMember(rowsById, key)) {
    if (const auto found = enclosingFolderRowId(key, order, rowsById)) folder = *found;
  }
  const qsizetype at = order.indexOf(folder);
  // A loose light is still its own `folder` here and ends with an empty result.
  if (at < 0 || !isGroup(rowsById, folder)) return {};
  QList<QString> out{folder};
  for (qsizetype i = at + 1; i < order.size() && isMember(rowsById, order[i]); ++i) {
    out.push_back(order[i]);
  }
  return out;
}

QList<QString> NavGeometry::order(const QList<QString>& order,
                                  const std::optional<QString>& folding,
                                  const QHash<QString, NavRow>& rowsById) {
  if (!folding) return order;
  QList<QString> members = folderRows(*folding, order, rowsById);
  // The header comes first in the result and must stay in the list; only the members are hidden.
  if (!members.isEmpty()) members.removeFirst();
  const QSet<QString> hidden(members.cbegin(), members.cend());
  QList<QString> out;
  out.reserve(order.size());
  for (const QString& key : order) {
    if (!hidden.contains(key)) out.push_back(key);
  }
  return out;
}

QList<QString> NavGeometry::snapshotIds(const QList<QString>& order,
                                        const std::optional<QString>& draggingId,
                                        bool placeholderShown,
                                        const std::optional<QString>& placeholderBeforeId) {
  QList<QString> ids = order;
  if (draggingId) ids.removeAll(*draggingId);
  if (!placeholderShown) return ids;
  std::optional<QString> anchor;
  if (placeholderBeforeId) {
    // The dragged row is no longer in `ids`, so a gap at its own place goes before the row that
    // followed it: with c dragged, before d. If none followed, the gap goes to the end.
    if (draggingId && *placeholderBeforeId == *draggingId) {
      const qsizetype at = order.indexOf(*draggingId);
      for (qsizetype i = at < 0 ? order.size() : at + 1; i < order.size(); ++i) {
        if (order[i] != *draggingId) {
          anchor = order[i];
          break;
        }
      }
    } else if (ids.contains(*placeholderBeforeId)) {
      anchor = placeholderBeforeId;
    }
  }
  const qsizetype at = anchor ? ids.indexOf(*anchor) : -1;
  if (at < 0) {
    ids.push_back(kPlaceholderId);
  } else {
    ids.insert(at, kPlaceholderId);
  }
  return ids;
}

std::optional<QString> NavGeometry::gapAnchor(const QString& mark, bool below,
                                              const QList<QString>& order,
                                              const QSet<QString>& shown) {
  const qsizetype at = order.indexOf(mark);
  if (at < 0) return std::nullopt;
  // Rows not shown are skipped, so a mark below b while c is dragged gives d. An unknown mark and
  // a mark with nothing shown after it both mean the end.
  for (qsizetype i = below ? at + 1 : at; i < order.size(); ++i) {
    if (shown.contains(order[i])) return order[i];
  }
  return std::nullopt;
}

bool NavGeometry::isLastVisibleMember(const QString& key, const QList<QString>& ids,
                                      const QHash<QString, NavRow>& rowsById) {
  const qsizetype at = ids.indexOf(key);
  if (!isMember(rowsById, key) || at < 0) return false;
  // The gap is skipped, so b stays the last member when the gap stands between it and d.
  const auto next = nextShown(ids, at);
  return !next || !isMember(rowsById, *next);
}

bool NavGeometry::endsFolder(const QString& key, const QList<QString>& ids,
                             const QHash<QString, NavRow>& rowsById) {
  const auto it = rowsById.constFind(key);
  if (it == rowsById.cend() || it->kind != NavRow::Kind::group || it->collapsed) {
    // For a collapsed group this is false, since a group is never a member; only lights can pass.
    return isLastVisibleMember(key, ids, rowsById);
  }
  const qsizetype at = ids.indexOf(key);
  // An open group missing from `ids` counts as the end of its folder, like one with no member
  // shown after it.
  if (at < 0) return true;
  const auto next = nextShown(ids, at);
  return !next || !isMember(rowsById, *next);
}

}  // namespace lumora::app
