// Claude Code's registration through a fake `claude` (testing/mcp/fake_claude_main.cpp) found on
// the widened search path of a temporary home: the argument lists as the tool receives them, the
// configuration folder, a missing tool and a hanging one.
#include "app/integrations/claude_code_registrar.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <chrono>

#include "app/integrations/integration_test_home.h"

using namespace lumora::app;
using namespace lumora::app::testing;
using Run = ClaudeCodeRegistrar::Run;
using Entry = ClaudeCodeRegistrar::Entry;

namespace {

// Each run of the fake, as it recorded itself.
QList<QJsonObject> runsIn(const std::string& log) {
  // The log holds one JSON object per line, and splitting leaves an empty last piece after the
  // final line feed, which is skipped. A line that didn't parse would still count as a run, as an
  // empty object.
  QList<QJsonObject> runs;
  for (const QByteArray& line : QByteArray::fromStdString(readText(log)).split('\n')) {
    if (!line.isEmpty()) runs.append(QJsonDocument::fromJson(line).object());
  }
  return runs;
}

// A run recorded without `args` gives an empty list, because a missing value turns into an empty
// array.
QStringList argsOf(const QJsonObject& run) {
  QStringList args;
  for (const QJsonValue& a : run.value("args").toArray()) args.append(a.toString());
  return args;
}

// Turns the registrar's lists into Qt's type, so that both sides of a QCOMPARE have the same type.
QStringList qt(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out.append(QString::fromStdString(s));
  return out;
}

// A test's home with the fake in place. The run log, HOME and PATH are all built from this
// object's root, so a test's registrar and its log belong together.
class FakeClaudeHome : public TestHome {
 public:
  // The fake as `claude` in `folder` under the home folder (none: nowhere).
  explicit FakeClaudeHome(const char* folder = ".local/bin", const std::string& name = "home")
      : TestHome(name) {
    if (folder != nullptr) {
      // symlink makes no parent folders, so the folder has to exist first. The link gives the fake
      // the name `claude`, which the search looks for.
      TestHome::mkdirs(home() + "/" + folder);
      ::symlink(LUMORA_FAKE_CLAUDE, (home() + "/" + folder + "/claude").c_str());
    }
    TestHome::mkdirs(root() + "/empty");
  }
  // The fake learns this path through FAKE_CLAUDE_LOG in environment().
  std::string log() const { return root() + "/runs.jsonl"; }
  // Returned by value, so a test can add variables to its own copy before making a registrar from
  // it.
  ClaudeCodeRegistrar::Environment environment() const {
    // PATH names an empty folder, so only the home folder's tools are found.
    return {{"HOME", home()}, {"PATH", root() + "/empty"}, {"FAKE_CLAUDE_LOG", log()}};
  }
  static ClaudeCodeRegistrar::RunOptions options(
      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    // The default fixed folders are cleared, since a real `claude` installed in one of them would
    // be found and run where a test expects none.
    return {.limit = limit, .fixedFolders = {}};
  }
  ClaudeCodeRegistrar registrar() const {
    return ClaudeCodeRegistrar::forEnvironment(environment(), options());
  }
};

}  // namespace

// QtTest runs each private slot as a test. A slot ending in `_data` fills the rows for the slot of
// the same name, which then runs once per row.
class ClaudeCodeRegistrarTest : public QObject {
  Q_OBJECT

 private slots:
  void installRunsTheNineArgumentsExactly() {
    // The folder's name has quotes, spaces, a dollar sign, a backtick and a backslash. A shell
    // would change them, so the path arrives intact only if the arguments are passed as a list.
    FakeClaudeHome fake(".local/bin", "a \"home\" with $pace`s and \\");
    const ClaudeCodeRegistrar registrar = fake.registrar();
    const std::string launcher = fake.paths().launcherPath();
    QCOMPARE(registrar.configURL, fake.home() + "/.claude.json");

    registrar.install(launcher);

    const QList<QJsonObject> runs = runsIn(fake.log());
    QCOMPARE(runs.size(), 1);
    // `--` ends the tool's own options, so the launcher path after it, the ninth argument, is
    // taken as the command to register.
    QCOMPARE(argsOf(runs[0]), (QStringList{"mcp", "add", "--scope", "user", "--transport", "stdio",
                                           "lumora", "--", QString::fromStdString(launcher)}));
    // The tool's PATH leads with the home folder's two, and keeps the inherited one.
    QCOMPARE(runs[0].value("PATH").toString(),
             QString::fromStdString(fake.home() + "/.local/bin:" + fake.home() +
                                    "/.claude/local:" + fake.root() + "/empty"));
    // isNull is true for a JSON null but not for a missing key, so the fake has to record this
    // variable even when it is unset.
    QVERIFY(runs[0].value("CLAUDE_CONFIG_DIR").isNull());
    // The registrar only reads the file, so the entry is there because the fake's `mcp add` wrote
    // it.
    QCOMPARE(registrar.entry(launcher), std::optional(Entry::current));
    QVERIFY(registrar.isRegistered(launcher));

    // Registered already: nothing more runs.
    registrar.install(launcher);
    QCOMPARE(runsIn(fake.log()).size(), 1);

    QVERIFY(registrar.remove(launcher));
    // Index 1 is the second run in the log, after the single `mcp add`.
    QCOMPARE(argsOf(runsIn(fake.log()).at(1)), qt(ClaudeCodeRegistrar::removeArguments()));
    QCOMPARE(registrar.entry(launcher), std::optional(Entry::absent));
  }

  // Claude Code reads its arguments as UTF-8: a launcher path that is not (a Latin-1 byte, a
  // lone surrogate's bytes) would be registered as another path, so the tool is not run.
  void aLauncherPathThatIsNotUtf8IsNotHandedToTheTool_data() {
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("shown");  // the folder's name in the log
    // E9 announces a three-byte sequence, but `m` follows where a continuation byte is needed. The
    // second column holds a literal backslash, as the log prints it.
    QTest::newRow("a Latin-1 byte") << QByteArray("h\xe9me") << QByteArray("h\\xE9me");
    QTest::newRow("a lone surrogate's bytes")
        << QByteArray("h\xed\xa0\x80me") << QByteArray("h\\xED\\xA0\\x80me");
  }
  void aLauncherPathThatIsNotUtf8IsNotHandedToTheTool() {
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, shown);
    FakeClaudeHome fake(".local/bin", folder.toStdString());
    const ClaudeCodeRegistrar registrar = fake.registrar();
    const std::string launcher = fake.paths().launcherPath();
    // Made before the install, so that the line it logs is captured.
    LogLines log;
    registrar.install(launcher);
    QCOMPARE(runsIn(fake.log()).size(), 0);
    QVERIFY(!registrar.isRegistered(launcher));
    std::string logged = launcher;
    // Builds the path as the log shows it: the launcher lies under the home folder, so its path
    // contains the raw folder name, which is swapped for the escaped one.
    logged.replace(logged.find(folder.toStdString()), folder.size(), shown.toStdString());
    QVERIFY2(log.has("[ClaudeCodeRegistrar] Not registering with Claude Code: the launcher path " +
                     logged + " is not valid UTF-8"),
             log.lines().empty() ? "nothing logged" : log.lines()[0].c_str());
  }

  void aConfigFolderIsUsedAndAnEmptyOneDropped() {
    FakeClaudeHome fake;
    const std::string profile = fake.root() + "/profile";
    TestHome::mkdirs(profile);
    const std::string launcher = fake.paths().launcherPath();

    ClaudeCodeRegistrar::Environment env = fake.environment();
    // The folder is used twice: the registrar takes its file from it, and the tool has to receive
    // the same variable to write to that same file.
    env["CLAUDE_CONFIG_DIR"] = profile;
    const ClaudeCodeRegistrar set = ClaudeCodeRegistrar::forEnvironment(env, fake.options());
    QCOMPARE(set.configURL, profile + "/.claude.json");
    set.install(launcher);
    QVERIFY(set.isRegistered(launcher));
    QCOMPARE(runsIn(fake.log()).at(0).value("CLAUDE_CONFIG_DIR").toString(),
             QString::fromStdString(profile));
    // Nothing may appear in the home folder, or the tool and the registrar would be working on
    // different files.
    QVERIFY(!anythingAt(fake.home() + "/.claude.json"));

    // Set but empty counts as unset. The variable has to vanish from the tool's environment too,
    // which the null at the end checks.
    env["CLAUDE_CONFIG_DIR"] = "";
    const ClaudeCodeRegistrar empty = ClaudeCodeRegistrar::forEnvironment(env, fake.options());
    QCOMPARE(empty.configURL, fake.home() + "/.claude.json");
    empty.install(launcher);
    QVERIFY(empty.isRegistered(launcher));
    QVERIFY(runsIn(fake.log()).at(1).value("CLAUDE_CONFIG_DIR").isNull());
  }

  void foundInClaudeCodesLocalFolder() {
    // With nothing in .local/bin and PATH naming an empty folder, the tool can be found only in
    // the second of the home folder's two.
    FakeClaudeHome fake(".claude/local");
    QCOMPARE(fake.registrar().runClaude({"--version"}), Run::succeeded);
  }

  void noToolIsMissing() {
    FakeClaudeHome fake(nullptr);
    const ClaudeCodeRegistrar registrar = fake.registrar();
    const std::string launcher = fake.paths().launcherPath();
    LogLines log;
    QCOMPARE(registrar.runClaude({"--version"}), Run::missing);

    registrar.install(launcher);
    QVERIFY(
        log.has("[ClaudeCodeRegistrar] Claude Code registration failed, or its CLI isn't "
                "installed"));

    // The app's own entry is written by hand, so that the removal really needs the tool. For an
    // entry that isn't the app's, remove returns true without running anything.
    writeText(registrar.configURL,
              R"({"mcpServers": {"lumora": {"command": ")" + launcher + R"("}}})");
    QVERIFY(!registrar.remove(launcher));
    QVERIFY(
        log.has("[ClaudeCodeRegistrar] Claude Code's CLI couldn't be found, so its entry "
                "stays"));
  }

  void exitStatusesMapToOutcomes_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("outcome");
    QTest::newRow("0") << "0" << int(Run::succeeded);
    QTest::newRow("1") << "1" << int(Run::failed);
    // 126 and 128 sit on either side of 127 and show that just that one status means a missing
    // tool.
    QTest::newRow("126") << "126" << int(Run::failed);
    QTest::newRow("127") << "127" << int(Run::missing);
    QTest::newRow("128") << "128" << int(Run::failed);
  }

  void exitStatusesMapToOutcomes() {
    QFETCH(QString, status);
    QFETCH(int, outcome);
    FakeClaudeHome fake;
    ClaudeCodeRegistrar::Environment env = fake.environment();
    env["FAKE_CLAUDE_EXIT"] = status.toStdString();
    // Calls the static function directly, so no configuration file plays a part. The outcome is
    // compared as an int because the data column holds one.
    QCOMPARE(int(ClaudeCodeRegistrar::runInstalledClaude({"--version"}, env, fake.options())),
             outcome);
  }

  void aHangingToolFailsAtTheLimit() {
    FakeClaudeHome fake;
    ClaudeCodeRegistrar::Environment env = fake.environment();
    env["FAKE_CLAUDE_HANG"] = "1";
    const auto limit = std::chrono::milliseconds(300);
    LogLines log;
    // The steady clock isn't moved by changes to the system time, which could otherwise upset both
    // bounds.
    const auto started = std::chrono::steady_clock::now();
    QCOMPARE(ClaudeCodeRegistrar::runInstalledClaude({"--version"}, env, fake.options(limit)),
             Run::failed);
    const auto took = std::chrono::steady_clock::now() - started;
    // Ending sooner would mean that the fake stopped for another reason than the limit.
    QVERIFY(took >= limit);
    // Terminated, not left to run its two minutes.
    QVERIFY(took < limit + std::chrono::seconds(5));
    QVERIFY(log.has("[ClaudeCodeRegistrar] claude --version timed out"));
  }

  void muchErrorOutputIsReadWhole() {
    FakeClaudeHome fake;
    ClaudeCodeRegistrar::Environment env = fake.environment();
    // More than a Linux pipe holds by default (65536 bytes): if the output were read only after
    // the tool's exit, the tool would block while writing and run into the limit.
    const std::string noise(100000, 'e');
    // The expected log line has the noise without this white space around it, so the output is
    // trimmed before it is logged.
    env["FAKE_CLAUDE_STDERR"] = "\n  " + noise + "\n";
    env["FAKE_CLAUDE_EXIT"] = "3";
    LogLines log;
    QCOMPARE(ClaudeCodeRegistrar::runInstalledClaude({"mcp", "list"}, env, fake.options()),
             Run::failed);
    QVERIFY(log.has("[ClaudeCodeRegistrar] claude mcp list exited 3: " + noise));
  }

  void entriesOfTheFile_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("entry");  // -1: unreadable
    QTest::newRow("no file") << "<none>" << int(Entry::absent);
    QTest::newRow("no servers") << R"({"projects": {}})" << int(Entry::absent);
    QTest::newRow("servers not an object") << R"({"mcpServers": []})" << int(Entry::absent);
    // The launcher is registered under another name here. The entry is looked up by the key
    // `lumora`, not by its command.
    QTest::newRow("no lumora") << R"({"mcpServers": {"x": {"command": "$L"}}})"
                               << int(Entry::absent);
    QTest::newRow("current") << R"({"mcpServers": {"lumora": {"type": "stdio", "command": "$L"}}})"
                             << int(Entry::current);
    QTest::newRow("another command")
        << R"({"mcpServers": {"lumora": {"command": "/opt/lumora-mcp"}}})" << int(Entry::different);
    QTest::newRow("no command") << R"({"mcpServers": {"lumora": {"url": "$L"}}})"
                                << int(Entry::different);
    QTest::newRow("a text") << R"({"mcpServers": {"lumora": "$L"}})" << int(Entry::different);
    QTest::newRow("a list") << R"({"mcpServers": {"lumora": ["$L"]}})" << int(Entry::different);
    QTest::newRow("syntax error") << R"({"mcpServers": {"lumora": )" << -1;
    QTest::newRow("top-level array") << R"([])" << -1;
  }

  void entriesOfTheFile() {
    QFETCH(QString, file);
    QFETCH(int, entry);
    FakeClaudeHome fake;
    const ClaudeCodeRegistrar registrar = fake.registrar();
    const std::string launcher = fake.paths().launcherPath();
    if (file != "<none>") {
      // `$L` in a row stands for the launcher path, which is known only once the home exists. It
      // is pasted in without JSON escaping.
      writeText(registrar.configURL,
                file.replace("$L", QString::fromStdString(launcher)).toStdString());
    }
    const std::optional<Entry> got = registrar.entry(launcher);
    // The Entry values start at 0, so -1 can't be mistaken for one of them.
    QCOMPARE(got ? int(*got) : -1, entry);

    // Only an absent entry is registered; only the app's own one is removed.
    registrar.install(launcher);
    // A different entry stays in the file, yet the removal returns true, because that entry isn't
    // the app's. Only an unreadable file gives false.
    QCOMPARE(registrar.remove(launcher), entry != -1);
    const QList<QJsonObject> runs = runsIn(fake.log());
    QStringList names;
    for (const QJsonObject& run : runs) names.append(argsOf(run).mid(0, 2).join(' '));
    // An absent entry is added by the install and then removed. A current one needs no install, so
    // only the removal runs. For a different or unreadable one the tool isn't run at all.
    if (entry == int(Entry::absent)) {
      QCOMPARE(names, (QStringList{"mcp add", "mcp remove"}));
    } else if (entry == int(Entry::current)) {
      QCOMPARE(names, QStringList{"mcp remove"});
    } else {
      QCOMPARE(names, QStringList{});
    }
  }

  void anUnreadableFileIsLogged() {
    FakeClaudeHome fake;
    const ClaudeCodeRegistrar registrar = fake.registrar();
    TestHome::mkdirs(registrar.configURL);  // a folder where the file should be
    LogLines log;
    // The path exists but can't be read as a file, so the result is none, where a missing file
    // would give `absent`.
    QVERIFY(!registrar.entry("x").has_value());
    QVERIFY(log.has("[ClaudeCodeRegistrar] Couldn't read " + registrar.configURL));
  }

  // JavaScript's history of a session may hold a lone surrogate escape; the file still reads.
  void aFileWithALoneSurrogateIsRead() {
    FakeClaudeHome fake;
    const ClaudeCodeRegistrar registrar = fake.registrar();
    const std::string launcher = fake.paths().launcherPath();
    // In a raw string the escape stays six characters of JSON text, as it would stand in the file.
    writeText(registrar.configURL, R"({"history": ["\ud83d"], "mcpServers": {"lumora": )"
                                   R"({"command": ")" +
                                       launcher + R"("}}})");
    QVERIFY(registrar.isRegistered(launcher));
  }

  // A file that is not JSON is left alone by a removal, which says why.
  void aFileThatIsNotJsonIsLeftWithItsReason() {
    FakeClaudeHome fake;
    const ClaudeCodeRegistrar registrar = fake.registrar();
    // The byte FF occurs nowhere in valid UTF-8.
    writeText(registrar.configURL, "{\"mcpServers\": \xff}");
    LogLines log;
    QVERIFY(!registrar.remove("x"));
    QCOMPARE(readText(registrar.configURL), std::string("{\"mcpServers\": \xff}"));
    // Only the prefix is compared, because the parser's own message follows it.
    QVERIFY(log.hasPrefix("[ClaudeCodeRegistrar] Leaving " + registrar.configURL +
                          " as it is: not JSON: "));
  }

  void theSearchPathLeadsWithTheHomeFolders() {
    // The empty item and the relative `rel` have to drop out, since both would depend on the
    // current folder. The default options supply the two fixed folders.
    const ClaudeCodeRegistrar::Environment env{{"HOME", "/h"}, {"PATH", "/usr/bin::rel:/bin"}};
    QCOMPARE(qt(ClaudeCodeRegistrar::searchFolders(env, {})),
             (QStringList{"/h/.local/bin", "/h/.claude/local", "/home/linuxbrew/.linuxbrew/bin",
                          "/usr/local/bin", "/usr/bin", "/bin"}));
  }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included below
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(ClaudeCodeRegistrarTest)
#include "claude_code_registrar_test.moc"
