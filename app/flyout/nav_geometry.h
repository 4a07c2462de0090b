// The light list's answers about its own rows while a row is dragged: which rows make a folder,
// which disappear while a folder is carried, where the drop gap goes, which zone and band of a row
// the pointer is in. Pure functions of the row order and rows; y grows downward.
#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

#include "app/stores/nav_row.h"

namespace lumora::app {

struct DropZone {
  enum class Kind { onRow, besideRow, aboveAll, belowAll };
  Kind kind = Kind::belowAll;
  int item = -1;  // the item index, for onRow and besideRow only
  static DropZone onRow(int item) { return {Kind::onRow, item}; }
  static DropZone besideRow(int item) { return {Kind::besideRow, item}; }
  static DropZone aboveAll() { return {Kind::aboveAll, -1}; }
  static DropZone belowAll() { return {Kind::belowAll, -1}; }
  bool namesItem() const { return kind == Kind::onRow || kind == Kind::besideRow; }
  friend bool operator==(const DropZone&, const DropZone&) = default;
};

// The visible items as (item index, frame) pairs, in the list's order.
using ItemFrames = QList<std::pair<int, QRectF>>;
// The y range from the top of the first item to the bottom of the last.
using ListBounds = std::optional<std::pair<double, double>>;

struct NavGeometry {
  static inline const QString kPlaceholderId = QStringLiteral("lumora-drop-placeholder");

  static DropZone zone(QPointF point, const ItemFrames& amongst, const ListBounds& listBounds);
  // The outer bands of a row that offers a middle band are at most 9.6 points tall.
  static CoreNavBand band(double y, const QRectF& card, bool canGroup);
  static std::optional<QString> enclosingFolderRowId(const QString& key,
                                                     const QList<QString>& order,
                                                     const QHash<QString, NavRow>& rowsById);
  // The whole folder the row belongs to, header first; empty when it belongs to none.
  static QList<QString> folderRows(const QString& key, const QList<QString>& order,
                                   const QHash<QString, NavRow>& rowsById);
  // The order with the folder's members taken out (its own row stays).
  static QList<QString> order(const QList<QString>& order, const std::optional<QString>& folding,
                              const QHash<QString, NavRow>& rowsById);
  static QList<QString> snapshotIds(const QList<QString>& order,
                                    const std::optional<QString>& draggingId, bool placeholderShown,
                                    const std::optional<QString>& placeholderBeforeId);
  // The row before which the gap goes; nothing: at the end.
  static std::optional<QString> gapAnchor(const QString& mark, bool below,
                                          const QList<QString>& order, const QSet<QString>& shown);
  static bool isLastVisibleMember(const QString& key, const QList<QString>& ids,
                                  const QHash<QString, NavRow>& rowsById);
  static bool endsFolder(const QString& key, const QList<QString>& ids,
                         const QHash<QString, NavRow>& rowsById);
};

}  // namespace lumora::app
