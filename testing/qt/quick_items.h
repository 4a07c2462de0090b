// Finding items in a QML scene by name or property, for the app's view tests. Items a Repeater
// makes have no QObject parent, so the search walks the item tree.
#pragma once

#include <QList>
#include <QQuickItem>
#include <QQuickView>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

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

// The first item, depth first, named `name` that is visible with all its parents; none under a
// null root.
inline QQuickItem* FindShownItem(QQuickItem* root, const QString& name) {
  if (root == nullptr || !root->isVisible()) return nullptr;
  if (root->objectName() == name) return root;
  for (QQuickItem* child : root->childItems()) {
    if (QQuickItem* found = FindShownItem(child, name)) return found;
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

// Loads `source` into `view` with its initial properties and shows it; false, with the errors
// logged, when it does not load or is not exposed.
inline bool ShowView(QQuickView& view, const QUrl& source, const QVariantMap& properties) {
  view.setInitialProperties(properties);
  view.setSource(source);
  if (view.status() != QQuickView::Ready) {
    qWarning() << view.errors();
    return false;
  }
  view.show();
  return QTest::qWaitForWindowExposed(&view);
}

}  // namespace lumora::testing
