// The update coordinator against the scripted backend and loopback HTTP servers standing in
// for the test feed: when the updater starts, which feed it reads, the probe's rules, the state
// the menus show, and that nothing unverified becomes ready to install.
#include "app/settings/app_updater.h"

#include <dlfcn.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/settings/preferences_contents.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_updates/fake_update_backend.h"

using namespace lumora::app;
using lumora::testing::FakeUpdateBackend;

namespace {

// The ".invalid" top-level domain is reserved and never resolves, so a test that wrongly fetched a
// feed could not reach a real server.
constexpr char kFeed[] = "https://releases.invalid/appcast.xml";
constexpr char kStage[] = "https://stage.invalid/appcast.xml";

// Answers every request with `status` (and `location` when set), and keeps the request heads.
class FeedServer : public QTcpServer {
 public:
  // Listens on port 0, which lets the system pick a free port, so several servers and parallel
  // runs do not collide. Each connection gets one reply and is then closed.
  explicit FeedServer(const QHostAddress& address) {
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          buffer_[socket] += socket->readAll();
          // A request head may arrive in several pieces; nothing is answered until the blank line
          // that ends it.
          if (!buffer_[socket].contains("\r\n\r\n")) return;
          // `take` also removes the entry, so no buffer stays behind under a socket that is about
          // to be deleted.
          heads << buffer_.take(socket);
          QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
          if (!location.isEmpty()) reply += "Location: " + location + "\r\n";
          reply += "Content-Length: 2\r\nConnection: close\r\n\r\nok";
          socket->write(reply);
          // Closes only after the pending reply has been written, which then leads to the deletion
          // connected below.
          socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
    // A failed listen is kept for the test to check, since a constructor cannot return it.
    listening = listen(address, 0);
  }
  QString url() const {
    return QStringLiteral("http://%1:%2/feed.xml")
        .arg(serverAddress().toString())
        .arg(serverPort());
  }
  bool listening = false;
  // Read when each reply is built, so a test can change it between two probes of the same server.
  int status = 200;
  QByteArray location;
  QList<QByteArray> heads;

 private:
  QHash<QTcpSocket*, QByteArray> buffer_;
};

// A complete build description by default: release feed, stage feed and a valid key. Each test
// leaves out or replaces just the part it is about.
UpdateBuildInfo info(const QString& testFeed = {}, const QString& feed = kFeed) {
  return {feed, kStage, testFeed, FakeUpdateBackend::publicKey(), QStringLiteral("2.0.0")};
}

}  // namespace

// Each test makes its own updater with a scripted backend. The factory runs inside `start`, so
// `FakeUpdateBackend::last()` is read after that call. Whatever depends on a probe is awaited with
// the QTRY macros, because the reply arrives through the event loop.
class AppUpdaterTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutATestFeedTheUpdaterStartsAtOnce() {
    AppUpdater updater(info(), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    QVERIFY(backend != nullptr);
    QCOMPARE(backend->starts(), 1);
    QCOMPARE(backend->feeds(), QStringList{kFeed});
    QCOMPARE(backend->userAgent(), QString("lumora-2.0.0-1-2"));
    QCOMPARE(updater.probesSent(), 0);
    QVERIFY(!updater.hasProbeTimer());
    // Awaited because the updater hears of the backend's flag through a queued connection.
    QTRY_VERIFY(updater.canCheckForUpdates());
    // A second start changes nothing.
    updater.start();
    QCOMPARE(FakeUpdateBackend::last(), backend);
    QCOMPARE(backend->starts(), 1);
  }

  void withoutAFeedOrKeyNothingStarts_data() {
    QTest::addColumn<QString>("feed");
    QTest::addColumn<bool>("key");
    QTest::newRow("empty release feed") << "" << true;
    QTest::newRow("no public key") << kFeed << false;
  }
  // Either value missing is enough: `start` returns before it calls the factory, so `controller`
  // stays null although a working factory was given.
  void withoutAFeedOrKeyNothingStarts() {
    QFETCH(QString, feed);
    QFETCH(bool, key);
    UpdateBuildInfo build = info({}, feed);
    if (!key) build.publicKey.clear();
    AppUpdater updater(build, std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    QVERIFY(updater.controller() == nullptr);
    QVERIFY(!updater.canCheckForUpdates());
    QCOMPARE(updater.state(), UpdateCoordinator::State::idle);
  }

  void onlyOneSelectsTheStageFeed_data() {
    QTest::addColumn<QString>("variable");
    QTest::addColumn<bool>("stage");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("true") << "true" << false;
    QTest::newRow("yes") << "yes" << false;
    // The null string stands for an unset variable and is turned into `std::nullopt` below, which
    // keeps it apart from a variable that is set but empty.
    QTest::newRow("unset") << QString() << false;
  }
  void onlyOneSelectsTheStageFeed() {
    QFETCH(QString, variable);
    QFETCH(bool, stage);
    // The test feed's address is never contacted, as `start` is not called; the constructor alone
    // settles the feeds.
    AppUpdater updater(info(QStringLiteral("http://127.0.0.1:1/feed")),
                       variable.isNull() ? std::nullopt : std::optional<QString>(variable),
                       FakeUpdateBackend::factory({}));
    QCOMPARE(updater.usesStageFeed(), stage);
    QCOMPARE(updater.feedURL(), std::optional<QString>(stage ? kStage : kFeed));
    // The stage feed ignores the test feed entirely.
    QCOMPARE(updater.testFeedURL().has_value(), !stage);
  }

  // Follows one updater through three probes of the same server: reachable at the start, gone at
  // the hourly turn, and still gone before a check asked for by the user.
  void aReachableTestFeedDelaysTheStartAndALaterChangeResetsTheCycle() {
    FeedServer server(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(server.listening);
    AppUpdater updater(info(server.url()), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    // Still 0 because the probe's reply needs the event loop, which has not run since `start`.
    QCOMPARE(backend->starts(), 0);
    QVERIFY(updater.hasProbeTimer());
    QTRY_COMPARE_WITH_TIMEOUT(backend->starts(), 1, 20000);
    QCOMPARE(updater.testFeedReachable(), std::optional<bool>(true));
    QCOMPARE(backend->feeds(), QStringList{server.url()});
    QCOMPARE(server.heads.size(), 1);
    QVERIFY(server.heads[0].contains("User-Agent: lumora-2.0.0-1-2"));
    // The hourly probe finds it gone: the cycle resets and the release feed is next.
    server.status = 503;
    updater.reprobe();
    // Reachability went from true to false, the one kind of answer that resets the cycle here; the
    // 503 fails the probe's demand for status 200.
    QTRY_COMPARE_WITH_TIMEOUT(backend->resets(), 1, 20000);
    QCOMPARE(updater.testFeedReachable(), std::optional<bool>(false));
    // A check from idle waits for a probe first.
    updater.checkForUpdates();
    // The state is idle and a test feed is set, so the check is held back until the probe has
    // answered.
    QCOMPARE(backend->checks(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(backend->checks(), 1, 20000);
    QCOMPARE(backend->feeds().last(), QString(kFeed));
  }

  // Two loopback addresses act as two hosts. The second answers 200, so only the comparison of
  // hosts can make the probe fail.
  void aRedirectToAnotherAddressIsUnreachable() {
    FeedServer first(QHostAddress(QStringLiteral("127.0.0.1")));
    FeedServer other(QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(first.listening && other.listening);
    first.status = 302;
    first.location = other.url().toUtf8();
    AppUpdater updater(info(first.url()), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    // An unreachable test feed delays the start but does not prevent it.
    QTRY_COMPARE_WITH_TIMEOUT(backend->starts(), 1, 20000);
    QCOMPARE(other.heads.size(), 1);  // followed, and still refused
    QCOMPARE(updater.testFeedReachable(), std::optional<bool>(false));
    // The Updates section says where updates come from now.
    const PreferenceGroups rows = UpdatesPreferences(updater, QStringLiteral("2.0.0")).sections();
    QCOMPARE(rows[0].size(), 2);
    QCOMPARE(rows[0][1].title, QString("Can't reach the testing channel"));
    // The first probe is never a change.
    QCOMPARE(backend->resets(), 0);
    QCOMPARE(backend->feeds(), QStringList{kFeed});
  }

  // Both calls are made before the event loop runs, so the second finds the first still waiting
  // and joins it: two answers from one request.
  void probesInFlightAreShared() {
    FeedServer server(QHostAddress(QStringLiteral("127.0.0.1")));
    AppUpdater updater(info(server.url()), std::nullopt, FakeUpdateBackend::factory({}));
    int answers = 0;
    updater.probeTestFeed([&answers](bool) { ++answers; });
    updater.probeTestFeed([&answers](bool) { ++answers; });
    QTRY_COMPARE_WITH_TIMEOUT(answers, 2, 20000);
    QCOMPARE(updater.probesSent(), 1);
  }

  // Some delegate callbacks are called directly, in the backend's place, to walk the state from
  // idle to available and back, then to ready and back.
  void theStateFollowsTheCallbacks() {
    AppUpdater updater(info(), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    // A scheduled update the interface leaves to the app is offered quietly.
    QVERIFY(!updater.shouldHandleShowingScheduledUpdate({"2.1", "2.1"}, false));
    // The two versions differ on purpose: the state must carry the display version "2.1", not "2.1
    // (210)".
    updater.willHandleShowingUpdate(false, {"2.1 (210)", "2.1"}, false);
    QCOMPARE(updater.state(), UpdateCoordinator::State::available);
    QCOMPARE(updater.stateVersion(), QString("2.1"));
    updater.willFinishUpdateSession();
    QCOMPARE(updater.state(), UpdateCoordinator::State::idle);
    // Ready, then aborted.
    backend->deliverVerified({"2.1 (210)", "2.1"});
    QCOMPARE(updater.state(), UpdateCoordinator::State::readyToInstall);
    QVERIFY(updater.hasInstallNow());
    // The end of a session clears an available update but must not clear one that is ready to
    // install.
    updater.willFinishUpdateSession();
    QCOMPARE(updater.state(), UpdateCoordinator::State::readyToInstall);
    backend->abort();
    QCOMPARE(updater.state(), UpdateCoordinator::State::idle);
    QVERIFY(!updater.hasInstallNow());
  }

  void aBadSignatureIsNeverReady_data() {
    QTest::addColumn<QByteArray>("signature");
    const QByteArray archive = "archive of 2.1";
    QByteArray flipped = FakeUpdateBackend::sign(archive);
    // Flips one bit, so the signature keeps its proper length and only its content is wrong.
    flipped[0] = char(flipped[0] ^ 1);
    QTest::newRow("altered") << flipped;
    // A genuine signature over other bytes, which shows that the signature is tied to the archive
    // and not just to the key.
    QTest::newRow("other archive's") << FakeUpdateBackend::sign("another archive");
    QTest::newRow("missing") << QByteArray();
    // An Ed25519 signature has 64 bytes; this one has 10.
    QTest::newRow("too short") << QByteArray(10, 'x');
  }
  // The updater must not hear of a refused archive as ready: it stays idle, holds no install
  // callback, and the backend counts no install.
  void aBadSignatureIsNeverReady() {
    QFETCH(QByteArray, signature);
    AppUpdater updater(info(), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    FakeUpdateBackend* backend = FakeUpdateBackend::last();
    backend->deliver({"2.1", "2.1"}, "archive of 2.1", signature);
    QCOMPARE(updater.state(), UpdateCoordinator::State::idle);
    QVERIFY(!updater.hasInstallNow());
    QCOMPARE(backend->installs(), 0);
  }

  // Why an update was refused goes to the app's log, where the Logs pane and a feedback report
  // read it.
  void aRefusedUpdateIsInTheAppLog() {
    NativeLib lib(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib.isLoaded());
    // Looked up in the library that `lib` has loaded, so the calls read back are those recorded by
    // that stub engine.
    const auto calls =
        reinterpret_cast<lumora_stub_calls_fn>(::dlsym(lib.library(), "lumora_stub_calls"));
    QVERIFY(calls != nullptr);
    AppUpdater updater(info(), std::nullopt, FakeUpdateBackend::factory({}));
    updater.start();
    // The signature has the full 64 bytes but arbitrary content, so it is its verification that
    // fails and not its length.
    FakeUpdateBackend::last()->deliver({"2.1", "2.1"}, "archive of 2.1", QByteArray(64, 'x'));
    char* text = calls();
    // Copied into a QString before the buffer is released; the caller frees what the stub returns.
    const QString all = QString::fromUtf8(text);
    std::free(text);
    QVERIFY2(all.contains(
                 "lm_log_write(3|updates|[AppUpdater] Update 2.1 was not installed: its signature "
                 "does not verify)"),
             qPrintable(all));
  }

  // The first check proves that the archive and signature are good, so the two refusals after it
  // can only come from the key. The last key is valid base64 of 31 bytes, one short of the 32 that
  // an Ed25519 key has.
  void theKeyMustBeAnEd25519Key() {
    const QByteArray archive = "archive";
    const QByteArray signature = FakeUpdateBackend::sign(archive);
    QVERIFY(verifyUpdateSignature(archive, signature, FakeUpdateBackend::publicKey()));
    QVERIFY(!verifyUpdateSignature(archive, signature, QStringLiteral("not base64!")));
    QVERIFY(!verifyUpdateSignature(archive, signature,
                                   QString::fromLatin1(QByteArray(31, 'k').toBase64())));
  }

  void theCycleErrorIsLoggedWithItsChain() {
    auto inner =
        std::make_shared<UpdateError>(UpdateError{"NSURLErrorDomain", -1001, "timed out", {}});
    const UpdateError outer{"SUSparkleErrorDomain", 2001, "download failed", inner};
    // Domains and codes run from the outer error to its cause, joined by " < ", and the message at
    // the end is the outer one; the inner "timed out" does not appear.
    QCOMPARE(outer.chain(),
             QString("SUSparkleErrorDomain 2001 < NSURLErrorDomain -1001: download failed"));
  }
};

// Runs on a QCoreApplication without a display. `checkForUpdates` can still be called, since no
// window has the focus and there is none to bring forward.
QTEST_GUILESS_MAIN(AppUpdaterTest)
#include "app_updater_test.moc"
