// What a screen reader reads of the flyout: the real lumora program on an X server of the test's
// own (Xvfb), with a private session bus, the AT-SPI bus and registry on it (at-spi-bus-launcher),
// and a StatusNotifierWatcher as its tray. The flyout opens from the tray item's Activate, and
// testing/a11y/read_tree.py (pyatspi) prints the accessibility tree that a reader walks.
#include <signal.h>
#include <sys/prctl.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <string>

#include "testing/dbus/private_bus.h"
#include "testing/tray/x_server_test_main.h"
#include "testing/tray/x_session.h"

using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 15000;
// How long the tree may take to show what the flyout draws.
constexpr int kTreeWaitMs = 20000;

// A child process, ended at the end of its scope.
struct Child {
  Child() {
    // A test that dies leaves no bus, tray or app behind.
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  }
  Child(Child&&) = default;
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  ~Child() {
    if (process == nullptr || process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
      process->kill();
      process->waitForFinished(5000);
    }
  }
};

QString systemPython() {
  return QFile::exists("/usr/bin/python3") ? "/usr/bin/python3"
                                           : QStandardPaths::findExecutable("python3");
}

// at-spi2-core keeps its bus launcher out of PATH, in a folder that differs between systems.
QString busLauncher() {
  for (const char* path :
       {"/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher",
        "/usr/lib/x86_64-linux-gnu/at-spi-bus-launcher", "/usr/lib/at-spi-bus-launcher"}) {
    if (QFileInfo(path).isExecutable()) return path;
  }
  return QStandardPaths::findExecutable("at-spi-bus-launcher");
}

XSession* g_session = nullptr;
std::string g_why;  // why Xvfb did not start

}  // namespace

class AccessibilityEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Skipped without Xvfb, failed when an installed one did not start.
    const std::string absent = XSession::missing({"Xvfb"});
    if (!absent.empty()) QSKIP(absent.c_str());
    QVERIFY2(g_why.empty(), g_why.c_str());
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed (scripts/setup)");
    const QString launcher = busLauncher();
    if (launcher.isEmpty()) QSKIP("at-spi-bus-launcher is not installed (at-spi2-core)");
    python_ = systemPython();
    if (python_.isEmpty()) QSKIP("python3 is not installed");
    {
      QProcess probe;
      probe.start(python_, {"-c", "import pyatspi"});
      QVERIFY(probe.waitForFinished(kWaitMs));
      if (probe.exitCode() != 0) QSKIP("pyatspi is not installed (python3-pyatspi)");
    }
    QVERIFY(dir_.isValid());
    QDir(dir_.path()).mkpath("run");
    QFile::setPermissions(dir_.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    bus_ = std::make_unique<lumora::testing::PrivateBus>();
    QVERIFY2(!bus_->Address().empty(), bus_->Error().c_str());
    address_ = QString::fromStdString(bus_->Address());
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert("DBUS_SESSION_BUS_ADDRESS", address_);
    env_.insert("DISPLAY", QString::fromStdString(g_session->display()));
    env_.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
    env_.remove("AT_SPI_BUS_ADDRESS");

    // The AT-SPI bus and its registry, started now rather than when the app first asks.
    atspi_.process->setProcessEnvironment(env_);
    atspi_.process->start(launcher, {"--launch-immediately"});
    QVERIFY(atspi_.process->waitForStarted(kWaitMs));
    QDBusConnection session = QDBusConnection::connectToBus(address_, "a11y-test");
    QVERIFY(session.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(session.interface()->isServiceRegistered("org.a11y.Bus"), kWaitMs);

    watcher_.process->setProcessEnvironment(env_);
    watcher_.process->start(python_, {LUMORA_TRAY_WATCHER});
    QVERIFY(watcher_.process->waitForStarted(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(watcher_.process->canReadLine(), kWaitMs);
    QCOMPARE(watcher_.process->readLine().trimmed(), QByteArray("ready"));
  }

  void cleanupTestCase() { QDBusConnection::disconnectFromBus("a11y-test"); }

  void theEmptyStateIsRead() {
    Child app = launch(LUMORA_STUB_ENGINE, "empty", {{"LUMORA_STUB_ANSWERS", "lm_shutdown=1"}});
    openFlyout();
    const QStringList wanted = {"No lights connected",
                                "Connect a light to your computer and click the button below to "
                                "get started!",
                                "Add a light"};
    const QString tree = waitForNames(wanted);
    for (const QString& name : wanted) QVERIFY2(hasName(tree, name), qPrintable(tree));
    quit(app);
  }

  void everyLightsNameIsRead() {
    Child app = launch(LUMORA_NATIVE_LIBRARY, "lights", {{"LUMORA_MOCK_LIGHTS", "1"}});
    openFlyout();
    // The four mock lights and the on-screen light of the X server's one screen, named as the
    // app names it.
    const QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen != nullptr);
    const QString display = screen->model().isEmpty() ? screen->name() : screen->model();
    const QStringList wanted = {"Mock dimmer", "Mock warm panel", "Mock RGBWW", "Mock mixer",
                                display};
    const QString tree = waitForNames(wanted);
    for (const QString& name : wanted) QVERIFY2(hasName(tree, name), qPrintable(tree));
    QVERIFY2(!hasName(tree, "No lights connected"), qPrintable(tree));
    quit(app);
  }

  // A pane that is not shown is no part of what a reader reads: on each tab only that pane's
  // controls are showing.
  void onEachTabOnlyThatPaneIsShowing() {
    Child app = launch(LUMORA_NATIVE_LIBRARY, "tabs", {{"LUMORA_MOCK_LIGHTS", "1"}});
    openFlyout();
    const QString light = QStringLiteral("Mock dimmer");
    const QString scenes = QStringLiteral(
        "Scenes let you control multiple lights at once. For example, you could create a "
        "\u201cMeetings\u201d scene that turns on specific lights and applies the settings "
        "you\u2019ve predefined for that scene.");
    QString tree = waitForNames({light, "Scenes"});
    QVERIFY2(hasName(tree, light), qPrintable(tree));
    QVERIFY2(!hasName(tree, scenes), qPrintable(tree));
    QVERIFY(press("page tab", "Scenes"));
    tree = waitForNames({scenes});
    QVERIFY2(hasName(tree, scenes), qPrintable(tree));
    QVERIFY2(!hasName(tree, light), qPrintable(tree));
    QVERIFY2(!hasName(tree, "Brightness"), qPrintable(tree));
    QVERIFY(press("page tab", "Lights"));
    tree = waitForNames({light});
    QVERIFY2(hasName(tree, light), qPrintable(tree));
    QVERIFY2(!hasName(tree, scenes), qPrintable(tree));
    quit(app);
  }

 private:
  // Runs the Press action of the showing node of this role and name.
  bool press(const QString& role, const QString& name) {
    QProcess presser;
    presser.setProcessEnvironment(env_);
    presser.setProcessChannelMode(QProcess::ForwardedChannels);
    presser.start(python_, {LUMORA_A11Y_PRESS, "--role", role, "--name", name});
    if (!presser.waitForFinished(kWaitMs)) {
      presser.kill();
      presser.waitForFinished(5000);
      return false;
    }
    return presser.exitCode() == 0;
  }

  // The app over `engine`, with settings of the run's own; waits until its tray item registered.
  Child launch(const char* engine, const QString& name, const QMap<QString, QString>& extra) {
    const QString home = dir_.filePath(name);
    QProcessEnvironment env = env_;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_ACCESSIBILITY", "1");
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_STATE_HOME", home + "/state");
    env.insert("LUMORA_SETTINGS_PATH", home + "/settings.json");
    env.insert("LUMORA_NATIVE_DYLIB", engine);
    env.insert("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir_.filePath("no-bus"));
    for (auto it = extra.begin(); it != extra.end(); ++it) env.insert(it.key(), it.value());
    Child child;
    child.process->setProcessEnvironment(env);
    child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.process->start(LUMORA_APP_PATH, {"--on-demand"});
    if (!child.process->waitForStarted(kWaitMs)) return child;
    QElapsedTimer waited;
    waited.start();
    while (!watcher_.process->canReadLine() && waited.elapsed() < kWaitMs) {
      watcher_.process->waitForReadyRead(100);
    }
    const QList<QByteArray> registered = watcher_.process->readLine().trimmed().split(' ');
    if (registered.value(0) == "registered") item_ = QString::fromLatin1(registered.value(1));
    return child;
  }

  // A click on the tray item, as the tray host sends it.
  void openFlyout() {
    QVERIFY2(!item_.isEmpty(), "the app's tray item did not register");
    QDBusConnection session = QDBusConnection::connectToBus(address_, "a11y-test");
    QDBusMessage activate = QDBusMessage::createMethodCall(
        item_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate");
    activate << 300 << 100;
    const QDBusMessage reply = session.call(activate, QDBus::Block, kWaitMs);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
  }

  // The tree, read again until it has every name or the time is up.
  QString waitForNames(const QStringList& names) {
    QString tree;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kTreeWaitMs) {
      tree = readTree();
      bool all = true;
      for (const QString& name : names) all = all && hasName(tree, name);
      if (all) break;
      QTest::qWait(250);
    }
    return tree;
  }

  QString readTree() {
    QProcess reader;
    reader.setProcessEnvironment(env_);
    reader.start(python_, {LUMORA_A11Y_TREE_READER});
    if (!reader.waitForFinished(kWaitMs)) {
      reader.kill();
      reader.waitForFinished(5000);
      return QStringLiteral("(the tree reader did not finish)");
    }
    return QString::fromUtf8(reader.readAllStandardOutput()) +
           QString::fromUtf8(reader.readAllStandardError());
  }

  // Whether a node on screen carries this name (each line: indentation and role, name, and
  // "showing" when on screen).
  static bool hasName(const QString& tree, const QString& name) {
    for (const QString& line : tree.split('\n')) {
      if (line.section('\t', 1, 1) == name && line.section('\t', 2, 2) == "showing") return true;
    }
    return false;
  }

  void quit(Child& app) {
    ::kill(static_cast<pid_t>(app.process->processId()), SIGTERM);
    QVERIFY(app.process->waitForFinished(kWaitMs));
    QCOMPARE(app.process->exitCode(), 0);
    item_.clear();
  }

  QTemporaryDir dir_;
  QString python_;
  QString address_;
  QProcessEnvironment env_;
  QString item_;
  // Ended in reverse order: the tray, the AT-SPI bus, then the session bus.
  std::unique_ptr<lumora::testing::PrivateBus> bus_;
  Child atspi_;
  Child watcher_;
};

int main(int argc, char** argv) {
  // The test's own Qt runs on the same X server as the app, so it sees the screen the app names
  // its on-screen light after.
  XSession x;
  g_session = &x;
  return lumora::testing::RunOnXServer<QGuiApplication, AccessibilityEngineTest>(
      argc, argv, x, g_why, {"Xvfb"}, "1024x768x24");
}

#include "accessibility_engine_test.moc"
