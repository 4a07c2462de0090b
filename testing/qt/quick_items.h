// Finding items in a QML scene by name or property, for the app's view tests. Items a Repeater
// makes have no QObject parent, so the search walks the item tree.
#pragma once

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QVariant>

namespace lumora::testing {

inline void CollectItems(QQuickItem* item, QList<QQuickItem*>& out) {
  out << item;
  for (QQuickItem* child : item->childItems()) CollectItems(child, out);
}

// The first item, depth first, whose objectName is name.
inline QQuickItem* FindItem(QQuickItem* root, const QString& name) {
  QList<QQuickItem*> all;
  CollectItems(root, all);
  for (QQuickItem* item : all) {
    if (item->objectName() == name) return item;
  }
  return nullptr;
}

// The first visible item, depth first, whose property holds value.
inline QQuickItem* FindVisibleItem(QQuickItem* root, const char* property, const QVariant& value) {
  QList<QQuickItem*> all;
  CollectItems(root, all);
  for (QQuickItem* item : all) {
    if (item->property(property) == value && item->isVisible()) return item;
  }
  return nullptr;
}

}  // namespace lumora::testing
