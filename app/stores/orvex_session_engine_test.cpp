// The backend session against the built engine: the facts gathered from fixture files reach the
// engine's first check-in, which goes to a small HTTP responder on loopback.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/stores/orvex_session.h"

using namespace lumora::app;

namespace {

// Answers every request with 200 and an empty object, and keeps each request's bytes.
class Backend : public QObject {
 public:
  Backend() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, this, [this, s] { take(s); });
      }
    });
  }
  QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(server_.serverPort()); }
  QList<QByteArray> requests;

 private:
  void take(QTcpSocket* s) {
    QByteArray& buffer = pending_[s];
    buffer += s->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    qsizetype length = 0;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
      if (line.toLower().startsWith("content-length:"))
        length = line.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < end + 4 + length) return;
    requests << buffer.left(end + 4 + length);
    buffer.remove(0, end + 4 + length);
    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
  }
  QTcpServer server_;
  QHash<QTcpSocket*, QByteArray> pending_;
};

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

}  // namespace

class OrvexSessionEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void theFirstCheckInCarriesTheGatheredFacts() {
    QTemporaryDir dir;
    qputenv("LUMORA_SETTINGS_PATH", dir.filePath("settings.json").toUtf8());
    NativeLib lib({LUMORA_NATIVE_LIBRARY});
    QVERIFY2(lib.isLoaded(), qPrintable(lib.statusText()));
    Backend backend;
    const auto& t = lib.table();
    t.lm_setting_set_string("Orvex_Server", backend.base().constData());
    t.lm_setting_set_bool("Privacy_Analytics", 1);
    lib.setSettingBool(NativeLib::SettingKey::onboardingFinished, true);

    writeFile(dir.filePath("os-release"), "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n");
    writeFile(dir.filePath("product_name"), "ThinkPad X1 Carbon\n");
    writeFile(dir.filePath("sys_vendor"), "LENOVO\n");
    OrvexSession::Sources s;
    s.osReleasePaths = {dir.filePath("os-release")};
    s.productNamePath = dir.filePath("product_name");
    s.vendorPath = dir.filePath("sys_vendor");
    s.kernelRelease = [] { return QStringLiteral("6.1.0-18-amd64"); };
    s.machine = [] { return QStringLiteral("x86_64"); };
    s.locale = [] { return QLocale(QLocale::German, QLocale::Austria); };
    OrvexSession(s).start(lib);

    QTRY_COMPARE_WITH_TIMEOUT(backend.requests.size(), 1, 10000);
    const QByteArray r = backend.requests.first();
    QVERIFY2(r.startsWith("POST /orvex/app_session "), r.constData());
    QVERIFY2(r.contains("\r\nQf-Language: de\r\n"), r.constData());
    // The User-Agent ends in the platform code.
    const qsizetype agent = r.indexOf("\r\nUser-Agent: ");
    QVERIFY(agent >= 0);
    QVERIFY2(r.mid(agent + 2, r.indexOf("\r\n", agent + 2) - agent - 2).endsWith("-3"),
             r.constData());
    QVERIFY2(r.contains("\"device_model\":\"LENOVO ThinkPad X1 Carbon\""), r.constData());
    QVERIFY(r.contains("\"device_model_id\":\"LENOVO ThinkPad X1 Carbon\""));
    QVERIFY(r.contains("\"device_arch\":\"X64\""));
    QVERIFY(r.contains("\"os_version\":\"Debian GNU/Linux 12; kernel 6.1.0-18-amd64\""));
  }
};

QTEST_GUILESS_MAIN(OrvexSessionEngineTest)
#include "orvex_session_engine_test.moc"
