// The link opener hands out only web addresses: a file address or an app's own scheme never
// reaches the desktop's handler.
#include "app/platform/web_links.h"

#include <QDesktopServices>
#include <QtTest>

using namespace lumora::app;

// Records the addresses instead of opening them. QDesktopServices calls the slot by its name,
// "open", so renaming it or changing its argument breaks the registration below.
class Handler : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> opened;
 public slots:
  void open(const QUrl& url) { opened.push_back(url); }
};

class WebLinksTest : public QObject {
  Q_OBJECT

 private slots:
  void onlyWebAddressesGoOut_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://example.com/help" << true;
    QTest::newRow("http") << "http://example.com/" << true;
    QTest::newRow("file") << "file:///usr/share/applications/evil.desktop" << false;
    QTest::newRow("custom scheme") << "lumora-test://run" << false;
    // The scheme is allowed here but the host is empty, so this row tests the host check alone.
    QTest::newRow("no host") << "https:" << false;
  }
  void onlyWebAddressesGoOut() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    Handler handler;
    const QUrl url(address);
    // Takes over each scheme used in the rows, so a wrongly allowed address lands in the handler
    // and fails the comparison instead of starting something on the desktop.
    for (const char* scheme : {"http", "https", "file", "lumora-test"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &handler, "open");
    }
    QCOMPARE(WebLinks::open(url), opens);
    QCOMPARE(handler.opened, opens ? QList<QUrl>{url} : QList<QUrl>{});
    // The handler is a local object, so its registrations end before it does.
    for (const char* scheme : {"http", "https", "file", "lumora-test"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
};

QTEST_MAIN(WebLinksTest)
#include "web_links_test.moc"
