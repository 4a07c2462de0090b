/*
 * Turns the engine's flat row list into the rows to draw, then gives each drawn row its part of a
 * card. A folder is pushed with a count of 0, which is filled in once the next folder, a loose
 * light or the end of the list closes it.
 */
#include "app/stores/nav_row.h"

namespace lumora::app {
namespace {
const QString kGroupPrefix = QStringLiteral("grp:");
}

QString NavRow::identity() const { return kind == Kind::group ? kGroupPrefix + id : id; }

QList<NavRow> NavRow::rows(const QList<CoreNavRow>& core, const QSet<QString>& present,
                           const std::function<QString(const QString&)>& groupName) {
  QList<NavRow> out;
  // An index, not a pointer, because later push_backs may move the rows; -1 means no folder is
  // open.
  qsizetype openFolder = -1;
  int counter = 0;
  const auto close = [&] {
    if (openFolder >= 0) out[openFolder].memberCount = counter;
    openFolder = -1;
  };
  for (const CoreNavRow& row : core) {
    switch (row.kind) {
      case CoreNavRowKind::folder:
      case CoreNavRowKind::collapsedFolder:
        close();
        if (row.id.startsWith(kGroupPrefix)) {
          const QString id = row.id.mid(kGroupPrefix.size());
          out.push_back(group(id, groupName(id), 0, row.kind == CoreNavRowKind::collapsedFolder));
          openFolder = out.size() - 1;
          counter = 0;
        }
        break;
      case CoreNavRowKind::member:
      case CoreNavRowKind::hiddenMember:
        // Members after a folder row without the prefix are dropped here too, since that row opens
        // nothing.
        if (openFolder < 0 || !present.contains(row.id)) break;
        ++counter;
        if (row.kind == CoreNavRowKind::member) out.push_back(light(row.id, true));
        break;
      case CoreNavRowKind::looseLight:
        close();
        if (present.contains(row.id)) out.push_back(light(row.id, false));
        break;
    }
  }
  close();
  return out;
}

QHash<QString, CardSegment> CardSegment::of(const QList<QString>& order,
                                            const QHash<QString, NavRow>& rowsById) {
  QHash<QString, CardSegment> out;
  out.reserve(order.size());
  for (qsizetype i = 0; i < order.size(); ++i) {
    // A row closes its card unless the next one is a member light. An open folder, two members and
    // a loose light give head, member(false), member(true), whole; an open folder with no member
    // after it is whole.
    bool closes = true;
    if (i + 1 < order.size()) {
      const auto next = rowsById.constFind(order[i + 1]);
      closes = next == rowsById.cend() || next->kind == NavRow::Kind::group || !next->member;
    }
    const auto it = rowsById.constFind(order[i]);
    CardSegment segment = whole();
    if (it != rowsById.cend()) {
      if (it->kind == NavRow::Kind::group) {
        segment = it->collapsed || closes ? whole() : head();
      } else if (it->member) {
        segment = member(closes);
      }
    }
    out.insert(order[i], segment);
  }
  return out;
}

}  // namespace lumora::app
