// The tray icon's images and its menu, on the offscreen platform (no tray host there, so the icon
// itself is not shown).
#include "app/platform/tray_icon.h"

#include <QApplication>
#include <QtTest>

using namespace lumora::app;

namespace {

QStringList actionTexts(QMenu* menu) {
  QStringList texts;
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator()) texts << action->text();
  }
  return texts;
}

}  // namespace

class TrayIconTest : public QObject {
  Q_OBJECT

 private slots:
  void everyImageDrawsInBothVariants_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"MenuBarIcon-Off", "MenuBarIcon-0", "MenuBarIcon-25", "MenuBarIcon-50",
                             "MenuBarIcon-75", "MenuBarIcon-100"}) {
      QTest::newRow(name) << QString::fromLatin1(name);
    }
  }
  void everyImageDrawsInBothVariants() {
    QFETCH(QString, name);
    for (bool dark : {false, true}) {
      // A missing or unreadable resource gives a null image, which the first check catches before
      // any pixel is read.
      const QImage image = QIcon(TrayIcon::imagePath(name, dark)).pixmap(22, 22).toImage();
      QVERIFY2(!image.isNull(), qPrintable(TrayIcon::imagePath(name, dark)));
      // The glyph is drawn, in the variant's colour.
      bool drawn = false;
      for (int y = 0; y < image.height() && !drawn; ++y) {
        for (int x = 0; x < image.width() && !drawn; ++x) {
          const QColor pixel = image.pixelColor(x, y);
          // One pixel more than half opaque is enough, and it must lie on the variant's side of
          // 128: lighter for a dark panel, not lighter for a light one. Finding it ends both
          // loops.
          drawn = pixel.alpha() > 128 && (pixel.lightness() > 128) == dark;
        }
      }
      QVERIFY2(drawn, qPrintable(TrayIcon::imagePath(name, dark)));
    }
  }

  void theImageChangesOnlyWithItsName() {
    // A null filler makes an empty std::function, so the menu is only cleared. The constructor
    // sets an empty summary itself, hence the Off image before the first call here.
    TrayIcon tray(nullptr);
    QCOMPARE(tray.imageName(), QStringLiteral("MenuBarIcon-Off"));
    QSignalSpy changed(&tray, &TrayIcon::imageChanged);
    // 51 and 60 both give the 50 image, so only the first call signals; 74.9 below still falls to
    // 50, not to the nearer 75.
    tray.setSummary({true, 51});
    tray.setSummary({true, 60});
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tray.imageName(), QStringLiteral("MenuBarIcon-50"));
    tray.setSummary({true, 74.9});
    QCOMPARE(changed.size(), 1);
    // With the first field false the image is Off, whatever the number beside it.
    tray.setSummary({false, 74.9});
    QCOMPARE(changed.size(), 2);
    QCOMPARE(tray.imageName(), QStringLiteral("MenuBarIcon-Off"));
  }

  void theMenuIsRebuiltEachTimeItOpens() {
    int fills = 0;
    TrayIcon tray([&fills](QMenu& menu) {
      menu.clear();
      menu.addAction(QStringLiteral("Fill %1").arg(++fills));
    });
    QSignalSpy opening(&tray, &TrayIcon::menuOpening);
    emit tray.menu()->aboutToShow();
    // The constructor has filled the menu once already, so the first opening makes the second
    // fill.
    QCOMPARE(actionTexts(tray.menu()), QStringList{QStringLiteral("Fill 2")});
    emit tray.menu()->aboutToShow();
    QCOMPARE(actionTexts(tray.menu()), QStringList{QStringLiteral("Fill 3")});
    QCOMPARE(opening.size(), 2);
  }
};

QTEST_MAIN(TrayIconTest)
#include "tray_icon_test.moc"
