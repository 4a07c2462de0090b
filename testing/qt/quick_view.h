// Showing one QML file with its required properties in a window of its own, for the app's view
// tests.
#pragma once

#include <QQuickView>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>
#include <QVariantMap>

namespace lumora::testing {

// Loads `url` into `view` with `properties`, shows it at `size` and waits until the window is
// exposed; false when the file does not load or the window never appears.
inline bool ShowQml(QQuickView& view, const QString& url, const QVariantMap& properties,
                    QSize size) {
  view.setInitialProperties(properties);
  view.setSource(QUrl(url));
  if (view.status() != QQuickView::Ready) return false;
  view.resize(size);
  view.show();
  view.requestActivate();
  return QTest::qWaitForWindowExposed(&view);
}

}  // namespace lumora::testing
