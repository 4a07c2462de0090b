// The agent-bridge store over a temporary home, a fake `claude` on its search path and a queue
// of its own: what it reads from disk, and the message it chooses for each outcome.
#include "app/integrations/mcp_store.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "app/integrations/integration_test_home.h"
#include "app/integrations/stream_deck_store.h"

using namespace lumora::app;
using namespace lumora::app::testing;

namespace {

// Longest wait for the queue's work, in milliseconds, twice the registrar's limit of 10 seconds
// set below. The waits end as soon as their condition holds, so a passing test doesn't spend it.
constexpr int kSettleMs = 20000;

// A temporary home with what a store needs around it: the fake tool, the log of its runs, a queue
// and a record of the setting's writes. It must outlive the stores it makes, as they hold a
// pointer to its queue and a callback into it; the tests declare it first for that reason.
class StoreHome : public TestHome {
 public:
  explicit StoreHome(const std::string& name = "home") : TestHome(name) {
    // The registrar's PATH names this folder and nothing is put in it, so a real `claude` on the
    // developer's own PATH can't answer instead of the fake.
    TestHome::mkdirs(root() + "/empty");
  }
  void addClaudeTool() {
    TestHome::mkdirs(home() + "/.local/bin");
    ::symlink(LUMORA_FAKE_CLAUDE, claudeTool().c_str());
  }
  // Removes the link and not the fake tool behind it, so addClaudeTool can bring it back later in
  // the same test.
  void removeClaudeTool() { ::unlink(claudeTool().c_str()); }
  std::string claudeTool() const { return home() + "/.local/bin/claude"; }
  std::string claudeCodeConfig() const { return home() + "/.claude.json"; }
  std::string runs() const { return root() + "/runs.jsonl"; }
  // Counts the logged runs whose first argument is exactly `firstArgument`. The search text ends
  // with the closing quote, so "mcp" doesn't match a longer word, and it relies on the log writing
  // its JSON without spaces.
  int runCount(const std::string& firstArgument) const {
    const std::string text = readText(runs());
    int count = 0;
    for (size_t at = text.find("{\"args\":[\"" + firstArgument + "\""); at != std::string::npos;
         at = text.find("{\"args\":[\"" + firstArgument + "\"", at + 1)) {
      ++count;
    }
    return count;
  }

  std::unique_ptr<MCPStore> store() {
    // The whole environment of the registrar: the temporary home, the empty search folder and the
    // file where the fake tool logs its runs.
    const ClaudeCodeRegistrar::Environment env{
        {"HOME", home()}, {"PATH", root() + "/empty"}, {"FAKE_CLAUDE_LOG", runs()}};
    return std::make_unique<MCPStore>(MCPStore::Dependencies{
        .paths = [paths = paths()] { return paths; },
        .registrar = ClaudeCodeRegistrar::forEnvironment(
            env, {.limit = std::chrono::seconds(10), .fixedFolders = {}}),
        .setUserUninstalled = [this](bool on) { uninstalledWrites.push_back(on); },
        .queue = &queue_,
    });
  }

  // Every value the store passed to setUserUninstalled, in order, in place of the engine setting.
  // Empty means that nothing was written.
  std::vector<bool> uninstalledWrites;

 private:
  // Declared last and so destroyed first, before the record above and the home that its work uses.
  SerialQueue queue_{"test-mcp-store"};
};

// The store lowers its busy flag after the fields and the message are set, so once this holds both
// are final.
bool settled(const MCPStore& store) { return !store.isBusy(); }

// A configuration whose "lumora" server runs `command`, in both agents' form.
std::string entryFile(const std::string& command) {
  // The command goes in unescaped, so it must not hold a double quote or a backslash.
  return R"({"mcpServers": {"lumora": {"command": ")" + command + R"("}}})";
}

}  // namespace

// Each test lays out the files first and makes the store afterwards, because the constructor reads
// the disk. The timed waits also run the event loop, without which no result from the queue would
// reach the store.
class MCPStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void creationReadsTheDisk() {
    StoreHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.launcherFolder());
    ::symlink(home.bridge().c_str(), paths.launcherPath().c_str());
    TestHome::mkdirs(paths.claudeDesktopFolder());
    const std::string entry = entryFile(paths.launcherPath());
    writeText(paths.claudeDesktopConfig(), entry);
    writeText(home.claudeCodeConfig(), entry);

    // No wait follows, as the constructor's refresh reads the disk before it returns.
    const auto store = home.store();

    QVERIFY(store->isInstalled());
    QVERIFY(store->isHelperAvailable());
    QVERIFY(store->isBundleInStableLocation());
    QVERIFY(store->claudeDesktopDetected());
    QVERIFY(store->claudeDesktopConfigured());
    QVERIFY(store->claudeCodeConfigured());
    // Creation starts no process, so whether the tool answers is still unknown, which is different
    // from false.
    QVERIFY(!store->claudeCodeInstalled().has_value());
    QVERIFY(!store->isBusy());
    QVERIFY(store->errorMessage().isEmpty());
  }

  // Each row sets up a home and gives the message and the link state expected after one install.
  // An empty message with `installed` true is full success; an agent's message with `installed`
  // true means the bridge went in but that agent didn't.
  void installing_data() {
    QTest::addColumn<bool>("bridge");
    QTest::addColumn<bool>("foreignFileAtLink");
    QTest::addColumn<QString>("desktopFile");  // "": no Claude Desktop
    QTest::addColumn<bool>("claudeTool");
    QTest::addColumn<QString>("claudeCodeEntry");  // "": none
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("installed");

    const QString install = QString::fromUtf8(MCPStore::kCouldntInstall);
    QTest::newRow("neither agent") << true << false << "" << false << ""
                                   << "" << true;
    QTest::newRow("both agents") << true << false << "{}" << true << ""
                                 << "" << true;
    QTest::newRow("no bridge in this build")
        << false << false << "{}" << true << "" << install << false;
    QTest::newRow("a file of the user's at the link")
        << true << true << "{}" << true << "" << install << false;
    // Valid JSON, but with no place for an "mcpServers" key. The link is still made, so only the
    // agent's message is expected.
    QTest::newRow("Claude Desktop's file is not an object")
        << true << false << "[]" << true << ""
        << "Couldn’t add Lumora to Claude Desktop." << true;
    // The entry has the right name but runs another command, so it doesn't count as configured,
    // and since the tool answers the user is told.
    QTest::newRow("Claude Code has a hand-made entry")
        << true << false << "{}" << true << "/opt/other-mcp"
        << "Couldn’t add Lumora to Claude Code." << true;
    // The same entry as above, but without the tool the store has a known false for Claude Code
    // and stays silent.
    QTest::newRow("Claude Code's entry without its tool")
        << true << false << "" << false << "/opt/other-mcp"
        << "" << true;
  }

  void installing() {
    QFETCH(bool, bridge);
    QFETCH(bool, foreignFileAtLink);
    QFETCH(QString, desktopFile);
    QFETCH(bool, claudeTool);
    QFETCH(QString, claudeCodeEntry);
    QFETCH(QString, message);
    QFETCH(bool, installed);
    StoreHome home;
    const IntegrationPaths paths = home.paths();
    if (!bridge) ::unlink(home.bridge().c_str());
    if (foreignFileAtLink) {
      TestHome::mkdirs(paths.launcherFolder());
      writeText(paths.launcherPath(), "mine");
    }
    if (!desktopFile.isEmpty()) {
      TestHome::mkdirs(paths.claudeDesktopFolder());
      writeText(paths.claudeDesktopConfig(), desktopFile.toStdString());
    }
    if (claudeTool) home.addClaudeTool();
    if (!claudeCodeEntry.isEmpty()) {
      writeText(home.claudeCodeConfig(), entryFile(claudeCodeEntry.toStdString()));
    }
    const auto store = home.store();
    QSignalSpy busy(store.get(), &MCPStore::isBusyChanged);

    store->setInstalled(true);
    // The flag is raised before the work is posted, and the result can't arrive until the event
    // loop runs, so this can't race with the queue.
    QVERIFY(store->isBusy());
    store->setInstalled(true);  // dropped while the first runs

    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    // One signal up and one down: the second request neither ran nor waited its turn.
    QCOMPARE(busy.count(), 2);
    QCOMPARE(store->errorMessage(), message);
    QCOMPARE(store->isInstalled(), installed);
    // A successful install records false, meaning not removed by the user; a failed one leaves the
    // setting alone.
    QCOMPARE(home.uninstalledWrites, installed ? std::vector<bool>{false} : std::vector<bool>{});
    if (installed) {
      // Without the tool the answer is a known false, not an empty one.
      QCOMPARE(store->claudeCodeInstalled(), std::optional<bool>(claudeTool));
      QCOMPARE(home.runCount("--version"), claudeTool ? 1 : 0);
    }
    if (message.isEmpty() && installed) {
      // Claude Desktop is expected to be configured only where the row gave it a file, and Claude
      // Code only where its tool was there to register with.
      QCOMPARE(store->claudeDesktopConfigured(), !desktopFile.isEmpty());
      QCOMPARE(store->claudeCodeConfigured(), claudeTool);
    }
  }

  // Removal in two attempts: the first is stopped by Claude Code's entry, the second completes it.
  // The home's name holds a space, so paths with one go through the install, the tool and the
  // message.
  void uninstallingWhileClaudeCodeKeepsItsEntry() {
    StoreHome home("a home");
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    home.addClaudeTool();
    const auto store = home.store();
    store->setInstalled(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    QVERIFY(store->claudeCodeConfigured() && store->claudeDesktopConfigured());
    // With its tool gone, Claude Code's entry can't be taken out, and the removal reports failure.
    home.removeClaudeTool();

    store->setInstalled(false);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);

    QCOMPARE(store->errorMessage(),
             QString::fromStdString("Couldn’t remove Lumora from Claude Code. Check the Lumora "
                                    "entry in " +
                                    home.claudeCodeConfig() +
                                    ". Remove it only if it runs the Lumora MCP bridge, then try "
                                    "again."));
    // The link stays while Claude Code's entry still points at it, though Claude Desktop's entry
    // is already gone.
    QVERIFY(store->isInstalled());
    QVERIFY(!store->claudeDesktopConfigured());
    QVERIFY(store->claudeCodeConfigured());
    // Still only the write from the install: a failed removal doesn't record that the user
    // uninstalled.
    QCOMPARE(home.uninstalledWrites, std::vector<bool>{false});

    home.addClaudeTool();
    // Starts from the half-removed state, and must succeed though Claude Desktop's entry is no
    // longer there to remove.
    store->setInstalled(false);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    QVERIFY(store->errorMessage().isEmpty());
    QVERIFY(!store->isInstalled());
    QVERIFY(!store->claudeCodeConfigured());
    QCOMPARE(home.uninstalledWrites, (std::vector<bool>{false, true}));
  }

  void uninstallingWhenTheLinkCannotGo() {
    if (::geteuid() == 0) QSKIP("root removes links from a read-only folder");
    StoreHome home;
    const auto store = home.store();
    store->setInstalled(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    ::chmod(home.paths().launcherFolder().c_str(), 0555);
    // The launcher's folder is read-only at this point, so the link inside it can't be deleted.
    store->setInstalled(false);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    ::chmod(home.paths().launcherFolder().c_str(), 0755);
    // The permissions are restored before this first check, because a failing check leaves the
    // test at once. The message is the general one and not the help about Claude Code: the
    // installer reported success, and only the fresh look at the disk shows the link still there.
    QCOMPARE(store->errorMessage(), QString::fromUtf8(MCPStore::kCouldntRemove));
    QVERIFY(store->isInstalled());
  }

  // Each row switches one agent with the link already in place. The agent is passed as an int and
  // cast back to the QML enumeration in the test.
  void oneAgentAtATime_data() {
    QTest::addColumn<int>("agent");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("desktop");
    QTest::addColumn<QString>("claudeCodeEntry");  // "": none; "$L": the app's
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("toolRun");  // the first two arguments of the tool's run, if any

    const int desktop = int(MCPStore::Agent::ClaudeDesktop);
    const int code = int(MCPStore::Agent::ClaudeCode);
    QTest::newRow("Claude Desktop on") << desktop << true << true << ""
                                       << ""
                                       << "";
    // Claude Desktop has no folder here, so no entry is added and the store reports it.
    QTest::newRow("Claude Desktop on while not detected")
        << desktop << true << false << ""
        << "Couldn’t add Lumora to Claude Desktop."
        << "";
    QTest::newRow("Claude Desktop off") << desktop << false << true << ""
                                        << ""
                                        << "";
    QTest::newRow("Claude Code on") << code << true << false << ""
                                    << ""
                                    << "mcp add";
    QTest::newRow("Claude Code on over a hand-made entry")
        << code << true << false << "/opt/other-mcp"
        << "Couldn’t add Lumora to Claude Code."
        << "";
    QTest::newRow("Claude Code off") << code << false << false << "$L"
                                     << ""
                                     << "mcp remove";
    // Nothing of the app's is registered, so off is already the state: the tool isn't run, the
    // user's entry stays and there is no message.
    QTest::newRow("Claude Code off over a hand-made entry")
        << code << false << false << "/opt/other-mcp"
        << ""
        << "";
  }

  void oneAgentAtATime() {
    QFETCH(int, agent);
    QFETCH(bool, enabled);
    QFETCH(bool, desktop);
    QFETCH(QString, claudeCodeEntry);
    QFETCH(QString, message);
    QFETCH(QString, toolRun);
    StoreHome home;
    const IntegrationPaths paths = home.paths();
    // The link is made by hand because setAgent returns at once when the launcher isn't installed.
    TestHome::mkdirs(paths.launcherFolder());
    ::symlink(home.bridge().c_str(), paths.launcherPath().c_str());
    if (desktop) {
      TestHome::mkdirs(paths.claudeDesktopFolder());
      // Only switching off needs an entry of the app's to be there beforehand.
      if (!enabled) {
        writeText(paths.claudeDesktopConfig(), entryFile(paths.launcherPath()));
      }
    }
    home.addClaudeTool();
    if (!claudeCodeEntry.isEmpty()) {
      const std::string command =
          claudeCodeEntry == "$L" ? paths.launcherPath() : claudeCodeEntry.toStdString();
      writeText(home.claudeCodeConfig(), entryFile(command));
    }
    const auto store = home.store();

    store->setAgent(MCPStore::Agent(agent), enabled);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);

    QCOMPARE(store->errorMessage(), message);
    if (message.isEmpty()) {
      QCOMPARE(agent == int(MCPStore::Agent::ClaudeDesktop) ? store->claudeDesktopConfigured()
                                                            : store->claudeCodeConfigured(),
               enabled);
    }
    // Counts the runs that begin with "mcp", so a needless or repeated call of the tool fails the
    // row.
    QCOMPARE(home.runCount("mcp"), toolRun.isEmpty() ? 0 : 1);
    if (!toolRun.isEmpty()) {
      // Takes what follows the first space, so "mcp add" makes this look for "add" in quotes in
      // the log.
      QVERIFY(readText(home.runs()).find("\"" + toolRun.section(' ', 1).toStdString() + "\"") !=
              std::string::npos);
    }
    // Switching a single agent never touches the setting, which only setInstalled writes.
    QVERIFY(home.uninstalledWrites.empty());
  }

  void agentRequestsNeedTheLauncherAndAnIdleStore() {
    StoreHome home;
    ::unlink(home.bridge().c_str());
    TestHome::mkdirs(home.paths().claudeDesktopFolder());
    const auto store = home.store();
    // Fails, as the bridge was deleted, and leaves both a message and a store without a launcher
    // for the request below.
    store->setInstalled(true);
    QTRY_VERIFY_WITH_TIMEOUT(settled(*store), kSettleMs);
    const QString failure = store->errorMessage();
    QCOMPARE(failure, QString::fromUtf8(MCPStore::kCouldntInstall));
    QSignalSpy busy(store.get(), &MCPStore::isBusyChanged);

    store->setAgent(MCPStore::Agent::ClaudeDesktop, true);

    // No busy signal and the old message still showing: the request was turned away before it
    // cleared anything or posted work.
    QCOMPARE(busy.count(), 0);
    QCOMPARE(store->errorMessage(), failure);
    // Claude Desktop's folder exists, so a file could have been written had the request gone
    // through.
    QVERIFY(!anythingAt(home.paths().claudeDesktopConfig()));
  }

  void checkingClaudeCodeRunsItsToolOnce() {
    StoreHome home;
    home.addClaudeTool();
    const auto store = home.store();
    QSignalSpy answered(store.get(), &MCPStore::claudeCodeInstalledChanged);
    store->checkClaudeCode();
    // The answer comes back through the event loop, which hasn't run yet, so it is still unknown
    // even if the tool has finished.
    QVERIFY(!store->claudeCodeInstalledKnown());
    QTRY_VERIFY_WITH_TIMEOUT(store->claudeCodeInstalledKnown(), kSettleMs);
    QVERIFY(store->claudeCodeInstalledAnswer());
    // Returns at once, since the answer is known by now.
    store->checkClaudeCode();
    QCOMPARE(home.runCount("--version"), 1);
    QCOMPARE(answered.count(), 1);
  }

  // The path is in double quotes, so a shell passes "my home" on as part of one argument.
  void theCommandKeepsAPathWithASpaceWhole() {
    StoreHome home("my home");
    const auto store = home.store();
    QCOMPARE(store->claudeCodeCommand(),
             "claude mcp add --scope user --transport stdio lumora -- \"" +
                 QString::fromStdString(home.paths().launcherPath()) + "\"");
  }

  // The C++ escapes come on top of the shell's: the expected text for the double quote row reads
  // "/h/a\"b" once compiled. Double quotes are the usual form; the last three rows hold a ! or a
  // line break and switch to single quotes.
  void pathsAreQuotedForTheShell_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "/h/.local/bin/lumora-mcp"
                           << "\"/h/.local/bin/lumora-mcp\"";
    QTest::newRow("space") << "/h/my home/x"
                           << "\"/h/my home/x\"";
    QTest::newRow("double quote") << "/h/a\"b"
                                  << "\"/h/a\\\"b\"";
    QTest::newRow("backslash") << "/h/a\\b"
                               << "\"/h/a\\\\b\"";
    QTest::newRow("dollar") << "/h/$HOME"
                            << "\"/h/\\$HOME\"";
    QTest::newRow("backquote") << "/h/`id`"
                               << "\"/h/\\`id\\`\"";
    // A single quote means nothing inside double quotes, so it stays as it is.
    QTest::newRow("single quote") << "/h/it's"
                                  << "\"/h/it's\"";
    QTest::newRow("exclamation") << "/h/hi!"
                                 << "'/h/hi!'";
    // Contains both, so the ! chooses single quotes and the quote in the path has to be closed,
    // escaped and reopened.
    QTest::newRow("exclamation and single quote") << "/h/it's!"
                                                  << "'/h/it'\\''s!'";
    QTest::newRow("line break") << "/h/a\nb"
                                << "'/h/a\nb'";
  }

  // Loads a small QML page that names both stores as property types. It can be created only if the
  // module provides those types, and its bindings show that their properties and the capitalised
  // enumeration value can be read from QML.
  void theStoresAreTypesOfTheirQmlModule() {
    StoreHome home;
    const auto store = home.store();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(
        "import QtQml\nimport Lumora.Integrations\nQtObject {\n"
        "  required property MCPStore mcp\n"
        "  required property StreamDeckStore deck\n"
        "  readonly property string command: mcp.claudeCodeCommand\n"
        "  readonly property int agent: MCPStore.ClaudeCode\n"
        "  readonly property string deckText: deck.canToggle ? \"\" : "
        "deck.unavailableText\n}\n",
        QUrl());
    // Required properties must be given at creation; setting them afterwards would be too late.
    // The page is declared after the engine and the component, so it is destroyed before them.
    std::unique_ptr<QObject> page(component.createWithInitialProperties(
        {{"mcp", QVariant::fromValue(store.get())},
         {"deck", QVariant::fromValue(&StreamDeckStore::shared())}}));
    QVERIFY2(page != nullptr, qPrintable(component.errorString()));
    QCOMPARE(page->property("command").toString(), store->claudeCodeCommand());
    QCOMPARE(page->property("agent").toInt(), int(MCPAgent::claudeCode));
    // The text is filled only when the Stream Deck store can't be toggled, so this also checks
    // that state.
    QCOMPARE(page->property("deckText").toString(),
             QString::fromUtf8("This build doesn’t include the Stream Deck plugin."));
  }

  void pathsAreQuotedForTheShell() {
    QFETCH(QString, path);
    QFETCH(QString, quoted);
    QCOMPARE(MCPStore::shellQuoted(path), quoted);
  }
};

// A core application is enough, as the tests need its event loop and no window. The store's copy
// methods would do nothing under it.
QTEST_GUILESS_MAIN(MCPStoreTest)
#include "mcp_store_test.moc"
