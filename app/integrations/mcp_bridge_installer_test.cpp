// The launcher link under a temporary home: installed, re-pointed at launch, removed, and never
// put over anything that is not Lumora's own link; the agents' steps with a scripted Claude Code.
#include "app/integrations/mcp_bridge_installer.h"

#include <dlfcn.h>

#include <QtTest>
#include <chrono>
#include <thread>

#include "app/engine/native_lib.h"
#include "app/integrations/integration_test_home.h"
#include "app/integrations/mcp_client_config_writer.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using Run = ClaudeCodeRegistrar::Run;

namespace {

// A Claude Code whose tool answers `answer` and records its runs; its file is .claude.json in
// the home folder.
struct ScriptedClaudeCode {
  // The default answer Run::missing makes the tool look absent. configURL is only a path here: no
  // file exists at it until holdEntry writes one.
  explicit ScriptedClaudeCode(const TestHome& home, Run answer = Run::missing)
      : answer(answer), configURL(home.home() + "/.claude.json") {}
  // The lambda captures `this` and reads `answer` at the moment of each run, so this object must
  // outlive its registrars, and a test may change `answer` between two calls.
  ClaudeCodeRegistrar registrar() {
    return ClaudeCodeRegistrar{configURL, [this](const std::vector<std::string>& args) {
                                 runs.push_back(args);
                                 return answer;
                               }};
  }
  // The command is joined in without escaping, so it must hold no quote and no backslash. The
  // scripted tool never edits this file itself: a test that needs an entry to appear or change
  // does it here.
  void holdEntry(const std::string& command) {
    writeText(configURL, R"({"mcpServers": {"lumora": {"command": ")" + command + R"("}}})");
  }
  Run answer;
  std::string configURL;
  std::vector<std::vector<std::string>> runs;
};

// One-line text on purpose: the writer lays its output out over several lines, so finding exactly
// these bytes afterwards shows that the file was not rewritten. The command is not escaped here
// either.
std::string desktopEntry(const std::string& command) {
  return R"({"mcpServers": {"lumora": {"command": ")" + command + R"("}}})";
}

}  // namespace

// Runs the installer against real files and links under a fresh TestHome per test, so no test sees
// another's leftovers. Qt Test calls each private slot as a test, and a slot ending in _data fills
// the table whose rows the slot of the same name reads with QFETCH. Most tests put something at
// the launcher path and in Claude Desktop's file, start recording log lines, make one installer
// call, and then compare the link, the file, the log and the scripted tool's runs.
class MCPBridgeInstallerTest : public QObject {
  Q_OBJECT

 private slots:
  void installCreatesTheFoldersAndTheLink() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    // Nothing of the launcher's folder exists yet, so the link found below also shows that install
    // made the missing folders.
    QVERIFY(!anythingAt(home.home() + "/.local"));
    QVERIFY(MCPBridgeInstaller::isHelperAvailable(paths));
    QVERIFY(!MCPBridgeInstaller::isInstalled(paths));
    LogLines log;

    ScriptedClaudeCode claude(home);
    // True although the tool answers Run::missing: the result of install does not depend on the
    // registration with Claude Code.
    QVERIFY(MCPBridgeInstaller::install(paths, claude.registrar()));

    QCOMPARE(linkTarget(paths.launcherPath()), home.bridge());
    QVERIFY(MCPBridgeInstaller::isInstalled(paths));
    QVERIFY(
        log.has("[MCPBridgeInstaller] Installed MCP bridge launcher at " + paths.launcherPath()));
    // Neither agent here: only the link, and the registration tried once.
    QVERIFY(!anythingAt(paths.claudeDesktopConfig()));
    QCOMPARE(claude.runs.size(), size_t{1});
    QCOMPARE(claude.runs[0], MCPClientConfigWriter::claudeCodeArguments(paths.launcherPath()));
  }

  void aDanglingLinkIsRepointedAtLaunchAndClaudeDesktopResynced() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.launcherFolder());
    // The target is never created. A check that followed the link would find nothing there, yet
    // isInstalled below must count it, or a moved app could never repair its own link.
    QCOMPARE(::symlink("/gone/Lumora/lumora-mcp", paths.launcherPath().c_str()), 0);
    TestHome::mkdirs(paths.claudeDesktopFolder());
    writeText(paths.claudeDesktopConfig(), desktopEntry("/gone/Lumora/lumora-mcp"));
    QVERIFY(MCPBridgeInstaller::isInstalled(paths));
    LogLines log;

    // The false says that the user has not uninstalled the bridge; with true even a stale link is
    // left alone, as a row further down shows.
    MCPBridgeInstaller::launchRepair(paths, false);

    QCOMPARE(linkTarget(paths.launcherPath()), home.bridge());
    QVERIFY(log.has("[MCPBridgeInstaller] Re-pointed MCP launcher symlink to current bundle"));
    // The entry now names the launcher link and not the bridge behind it, so a later re-point of
    // the link leaves the entry right.
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(),
                                                             paths.claudeDesktopConfig()));
  }

  // The installer's own lines name a path that is not UTF-8 by its bytes, as the writer's do.
  void theInstallersLineShowsStrayBytes_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("shown");
    // The hex escape ends at the m, which is no hex digit, so the name is the four bytes h, E9, m,
    // e.
    QTest::newRow("a Latin-1 byte") << QByteArray("h\xe9me") << QByteArray("h\\xE9me");
    // ED A0 80 is the three-byte pattern of the surrogate U+D800, which UTF-8 forbids. Each of the
    // three bytes is shown on its own.
    QTest::newRow("a lone surrogate's bytes")
        << QByteArray("h\xed\xa0\x80me") << QByteArray("h\\xED\\xA0\\x80me");
  }
  void theInstallersLineShowsStrayBytes() {
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, shown);
    TestHome home(folder.toStdString());
    const IntegrationPaths paths = home.paths();
    LogLines log;
    ScriptedClaudeCode claude(home);
    QVERIFY(MCPBridgeInstaller::install(paths, claude.registrar()));
    // The expected text is the launcher path with the folder's raw bytes swapped for their shown
    // form. The folder's name must occur in the path: otherwise find gives npos and replace
    // throws.
    std::string logged = paths.launcherPath();
    logged.replace(logged.find(folder.toStdString()), folder.size(), shown.toStdString());
    QVERIFY2(log.has("[MCPBridgeInstaller] Installed MCP bridge launcher at " + logged),
             log.lines().empty() ? "nothing logged" : log.lines()[0].c_str());
  }

  // Each launch would refuse the same launcher path again: the refusal is logged at the first
  // launch that meets it and again only once the path changed. `remembered` is what an earlier
  // launch handed on: nothing, this path's refusal, or another path's.
  void aRefusedPathIsLoggedOncePerChangeAtLaunch_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("logged");
    QTest::newRow("first launch") << QByteArray("h\xe9me") << "nothing" << true;
    QTest::newRow("the same path again") << QByteArray("h\xe9me") << "this" << false;
    QTest::newRow("another path") << QByteArray("h\xed\xa0\x80me") << "another" << true;
    // This row checks the way back to a good path: nothing is refused or logged, but the
    // remembered refusal has to be cleared, so an empty text is handed on.
    QTest::newRow("a UTF-8 path after a refusal") << QByteArray("home") << "another" << false;
  }
  void aRefusedPathIsLoggedOncePerChangeAtLaunch() {
    QFETCH(QByteArray, folder);
    QFETCH(QString, remembered);
    QFETCH(bool, logged);
    TestHome home(folder.toStdString());
    const IntegrationPaths paths = home.paths();
    const std::string launcher = paths.launcherPath();
    TestHome::mkdirs(paths.launcherFolder());
    // The link is already right, so what this test sees comes from the sync of Claude Desktop's
    // entry and not from a repair of the link.
    QCOMPARE(::symlink(home.bridge().c_str(), launcher.c_str()), 0);
    TestHome::mkdirs(paths.claudeDesktopFolder());
    writeText(paths.claudeDesktopConfig(), desktopEntry("/old/lumora-mcp"));
    // Taking the refusal from the function the writer itself uses makes the "this" row equal to
    // what the launch will compute, byte for byte.
    const std::optional<std::string> problem = MCPClientConfigWriter::launcherPathProblem(launcher);
    // The "another" text has its backslash doubled, so it holds the shown form \xFF as four
    // characters. It names /h\xFF/lumora-mcp, which is no path of this test, so it differs from
    // each row's own refusal.
    const std::string earlier = remembered == "this" ? problem.value_or("")
                                : remembered == "another"
                                    ? "the launcher path /h\\xFF/lumora-mcp is not valid UTF-8"
                                    : "";
    LogLines log;

    SerialQueue queue("test-installer");
    std::vector<std::string> kept;
    // The callback writes to `kept` through a reference, so `kept` may be read only after
    // waitUntilIdle has returned.
    MCPBridgeInstaller::autoSyncIfNeeded(queue, paths, false, earlier,
                                         [&kept](const std::string& k) { kept.push_back(k); });
    queue.waitUntilIdle();

    QCOMPARE(log.hasPrefix("[MCPClientConfigWriter] Refusing to write"), logged);
    if (logged) {
      QVERIFY(
          log.has("[MCPClientConfigWriter] Refusing to write Claude Desktop config: " + *problem));
    }
    // Handed on only when it changed: this path's refusal, or nothing for a path that is fine.
    const std::string next = problem.value_or("");
    // Row by row: "first launch" goes from nothing to a refusal and keeps {refusal}; "the same
    // path again" keeps {}; "another path" keeps {its refusal}; the UTF-8 path goes from a refusal
    // to nothing and keeps {""}, one empty text, which is not the same as no call.
    QCOMPARE(kept, next == earlier ? std::vector<std::string>{} : std::vector{next});
    if (problem) QCOMPARE(readText(paths.claudeDesktopConfig()), desktopEntry("/old/lumora-mcp"));
    // Both outcomes are covered: a refused path leaves /old/lumora-mcp in the entry, and the UTF-8
    // path gets its entry re-pointed in the same launch.
    QCOMPARE(
        MCPClientConfigWriter::isClaudeDesktopConfigured(launcher, paths.claudeDesktopConfig()),
        !problem);
  }

  void launchRepairLeavesAloneWhatTheUserDidNotInstall_data() {
    QTest::addColumn<QString>("atLink");
    QTest::addColumn<bool>("userUninstalled");
    QTest::addColumn<bool>("helper");
    QTest::newRow("nothing") << "nothing" << false << true;
    QTest::newRow("a regular file") << "file" << false << true;
    QTest::newRow("a foreign link") << "foreign" << false << true;
    // The link alone would qualify for a repair; only the user's earlier uninstall holds it back.
    QTest::newRow("a stale link the user uninstalled") << "stale" << true << true;
    // Without a bridge there is nothing to point at, so the old target stays, even though it leads
    // nowhere.
    QTest::newRow("a stale link without a bridge") << "stale" << false << false;
  }

  void launchRepairLeavesAloneWhatTheUserDidNotInstall() {
    QFETCH(QString, atLink);
    QFETCH(bool, userUninstalled);
    QFETCH(bool, helper);
    TestHome home;
    IntegrationPaths paths = home.paths();
    // No file is made at this path, so the helper counts as not available.
    if (!helper) paths.bridge = home.root() + "/app/absent/lumora-mcp";
    const std::string link = paths.launcherPath();
    TestHome::mkdirs(paths.launcherFolder());
    if (atLink == "file") writeText(link, "#!/bin/sh\n");
    // The two links differ only in their target: /usr/bin/env is foreign, while a target such as
    // /old/lumora-mcp passes for Lumora's own link, whether or not it exists.
    if (atLink == "foreign") ::symlink("/usr/bin/env", link.c_str());
    if (atLink == "stale") ::symlink("/old/lumora-mcp", link.c_str());
    TestHome::mkdirs(paths.claudeDesktopFolder());
    // A stale entry is put there as a probe: had launchRepair gone on to the sync, this text would
    // have been rewritten.
    writeText(paths.claudeDesktopConfig(), desktopEntry("/old/lumora-mcp"));
    LogLines log;

    MCPBridgeInstaller::launchRepair(paths, userUninstalled);

    if (atLink == "nothing") QVERIFY(!anythingAt(link));
    if (atLink == "file") QCOMPARE(readText(link), std::string("#!/bin/sh\n"));
    if (atLink == "foreign") QCOMPARE(linkTarget(link), std::string("/usr/bin/env"));
    if (atLink == "stale") QCOMPARE(linkTarget(link), std::string("/old/lumora-mcp"));
    QCOMPARE(readText(paths.claudeDesktopConfig()), desktopEntry("/old/lumora-mcp"));
    // Leaving things alone is the normal case at each launch, so it must not write a log line
    // either.
    QVERIFY(log.lines().empty());
  }

  void installKeepsWhatIsNotLumorasLink_data() {
    QTest::addColumn<QString>("atLink");
    QTest::newRow("a regular file") << "file";
    QTest::newRow("a foreign link") << "foreign";
    QTest::newRow("a folder") << "folder";
  }

  void installKeepsWhatIsNotLumorasLink() {
    QFETCH(QString, atLink);
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const std::string link = paths.launcherPath();
    TestHome::mkdirs(paths.launcherFolder());
    if (atLink == "file") writeText(link, "mine");
    if (atLink == "foreign") ::symlink("/usr/bin/env", link.c_str());
    // The folder is made at the launcher path itself, where the link would go.
    if (atLink == "folder") TestHome::mkdirs(link);
    QVERIFY(!MCPBridgeInstaller::isInstalled(paths));
    LogLines log;
    ScriptedClaudeCode claude(home);

    QVERIFY(!MCPBridgeInstaller::install(paths, claude.registrar()));

    QVERIFY(log.has("[MCPBridgeInstaller] Refusing to replace " + link +
                    ": it is not Lumora's launcher link"));
    if (atLink == "file") QCOMPARE(readText(link), std::string("mine"));
    if (atLink == "foreign") QCOMPARE(linkTarget(link), std::string("/usr/bin/env"));
    // The folder must still be a real one: a link in its place would also satisfy anythingAt,
    // hence the second check.
    if (atLink == "folder") QVERIFY(anythingAt(link) && !isLink(link));
    // The refusal ends install before the agents' step, so Claude Code is never told of a launcher
    // that is not Lumora's.
    QVERIFY(claude.runs.empty());
  }

  // The reason of a refusal reaches the app's log, where the Logs pane and a feedback report
  // read it.
  void aRefusalIsInTheAppLog() {
    // The stub engine has to be loaded before install runs, since the refusal is looked for among
    // the calls that the stub recorded.
    NativeLib lib(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib.isLoaded());
    // The recorder is looked up by name in the very library that NativeLib loaded, so it reports
    // the calls made to that copy.
    const auto calls =
        reinterpret_cast<lumora_stub_calls_fn>(::dlsym(lib.library(), "lumora_stub_calls"));
    QVERIFY(calls != nullptr);
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.launcherFolder());
    writeText(paths.launcherPath(), "mine");
    ScriptedClaudeCode claude(home);
    QVERIFY(!MCPBridgeInstaller::install(paths, claude.registrar()));
    // The caller owns the returned text. It is copied into a QString before std::free, so the
    // comparison below does not touch freed memory.
    char* text = calls();
    const QString all = QString::fromUtf8(text);
    std::free(text);
    QVERIFY2(all.contains(QString::fromStdString(
                 "lm_log_write(3|integrations|[MCPBridgeInstaller] Refusing to replace " +
                 paths.launcherPath() + ": it is not Lumora's launcher link)")),
             qPrintable(all));
  }

  void installWithoutTheBridgeRefuses() {
    TestHome home;
    IntegrationPaths paths = home.paths();
    // Only the bridge's path is changed; the launcher path stays usable, so the missing helper is
    // the one reason left to refuse.
    paths.bridge = home.root() + "/app/absent/lumora-mcp";
    LogLines log;
    ScriptedClaudeCode claude(home);
    QVERIFY(!MCPBridgeInstaller::isHelperAvailable(paths));
    QVERIFY(!MCPBridgeInstaller::install(paths, claude.registrar()));
    QVERIFY(!anythingAt(paths.launcherPath()));
    QVERIFY(
        log.has("[MCPBridgeInstaller] Refusing to install MCP bridge: embedded helper not "
                "found (dev build?)"));
  }

  void uninstallIsRefusedWhileClaudeCodeKeepsItsEntry() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    ScriptedClaudeCode claude(home, Run::missing);
    // With this folder present Claude Desktop counts as installed, so install also writes its
    // entry, which the uninstall below must take out.
    TestHome::mkdirs(paths.claudeDesktopFolder());
    QVERIFY(MCPBridgeInstaller::install(paths, claude.registrar()));
    // Written after install, as if the tool had registered the launcher: the file now names the
    // link that uninstall wants to remove.
    claude.holdEntry(paths.launcherPath());
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(),
                                                             paths.claudeDesktopConfig()));
    LogLines log;

    // The tool answers Run::missing and the entry stays in its file. Removing the link now would
    // leave Claude Code with a command that leads nowhere.
    QVERIFY(!MCPBridgeInstaller::uninstall(paths, claude.registrar()));

    QVERIFY(MCPBridgeInstaller::isInstalled(paths));
    // A refused uninstall is not undone: Claude Desktop's entry is already out while the link
    // stays, and a second call finishes the work.
    QVERIFY(!MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(),
                                                              paths.claudeDesktopConfig()));
    QVERIFY(log.has("[MCPBridgeInstaller] Keeping the MCP launcher: Claude Code still lists it"));
    QCOMPARE(claude.runs.back(), ClaudeCodeRegistrar::removeArguments());

    claude.answer = Run::succeeded;
    // The entry now names someone else's command, so nothing in Claude Code's file depends on the
    // link any more and it can go.
    claude.holdEntry("/someone/else");
    QVERIFY(MCPBridgeInstaller::uninstall(paths, claude.registrar()));
    QVERIFY(!anythingAt(paths.launcherPath()));
    QVERIFY(log.has("[MCPBridgeInstaller] Uninstalled MCP bridge launcher"));
  }

  void uninstallLeavesAForeignFile() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.launcherFolder());
    writeText(paths.launcherPath(), "mine");
    ScriptedClaudeCode claude(home);
    // True although the file stays: there was no link of Lumora's to remove, which is no failure.
    QVERIFY(MCPBridgeInstaller::uninstall(paths, claude.registrar()));
    QCOMPARE(readText(paths.launcherPath()), std::string("mine"));
  }

  void claudeCodeKeepsAHandMadeEntry() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    // The tool would succeed if asked, so the false below can only come from the entry found in
    // the file.
    ScriptedClaudeCode claude(home, Run::succeeded);
    claude.holdEntry("/usr/local/bin/other-mcp");
    QVERIFY(!MCPBridgeInstaller::setAgent(paths, MCPAgent::claudeCode, true, claude.registrar()));
    QVERIFY(claude.runs.empty());
    QVERIFY(readText(claude.configURL).find("other-mcp") != std::string::npos);
    // Switching it off leaves the user's entry too.
    QVERIFY(MCPBridgeInstaller::setAgent(paths, MCPAgent::claudeCode, false, claude.registrar()));
    // No remove run either: the tool removes by name and would have taken the user's own "lumora"
    // entry.
    QVERIFY(claude.runs.empty());
  }

  void autoSyncRunsOnTheQueue() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.launcherFolder());
    ::symlink("/old/lumora-mcp", paths.launcherPath().c_str());
    SerialQueue queue("test-installer");
    std::thread::id ranOn;
    // This job is posted first and sleeps, so the repair queued behind it has to wait. Its
    // captures are references to locals, which is fine only because waitUntilIdle runs before they
    // go out of scope.
    queue.post([&] {
      // Holds the queue, so the repair cannot have run when autoSyncIfNeeded returns.
      ranOn = std::this_thread::get_id();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    MCPBridgeInstaller::autoSyncIfNeeded(queue, paths, false);
    // Read while the first job still sleeps: the old target shows that the call only queued the
    // repair and did not do it on this thread.
    QCOMPARE(linkTarget(paths.launcherPath()), std::string("/old/lumora-mcp"));
    queue.waitUntilIdle();
    QCOMPARE(linkTarget(paths.launcherPath()), home.bridge());
    // ranOn is written by the queue's job and read after waitUntilIdle, so the two threads do not
    // touch it at once.
    QVERIFY(ranOn != std::this_thread::get_id());
  }
};

// The guiless main makes a QCoreApplication, so the test needs no display. The .moc include below
// it is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(MCPBridgeInstallerTest)
#include "mcp_bridge_installer_test.moc"
