// Claude Desktop's configuration under a temporary home: the entry's merge, re-point and removal
// keep everything else of the file (numbers as written), its mode and its link, and the backups.
#include "app/integrations/mcp_client_config_writer.h"

#include <dirent.h>

#include <QtTest>
#include <algorithm>
#include <ctime>

#include "app/integrations/config_json.h"
#include "app/integrations/integration_test_home.h"

using namespace lumora::app;
using namespace lumora::app::testing;

namespace {

// Markers for table cells: kNone means that there is no file, which differs from "", a file that
// exists and is empty.
const QString kNone = QStringLiteral("<none>");
// Expects the very bytes from before the call, so even a rewrite with equal meaning but another
// layout fails.
const QString kSame = QStringLiteral("<same>");

// Full paths, oldest first, since the names end in seconds of equal length. An absent folder gives
// an empty list.
std::vector<std::string> backupsOf(const std::string& config) {
  const std::string folder = config.substr(0, config.rfind('/'));
  const std::string prefix = config.substr(config.rfind('/') + 1) + ".bak-";
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* item = ::readdir(dir)) {
      const std::string name = item->d_name;
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      if (name.rfind(prefix, 0) == 0) names.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The file as the writer leaves it with only the entry for `launcher`.
std::string onlyEntry(const std::string& launcher) {
  return "{\n  \"mcpServers\": {\n    \"lumora\": {\n      \"command\": " +
         config_json::quoted(launcher) + "\n    }\n  }\n}";
}

}  // namespace

// Feeds whole configuration files to the writer under a fresh TestHome and compares the result
// byte for byte, because the layout and the untouched members matter as much as the entry. The
// table tests state a file before and after; the single tests cover what a text cannot show, such
// as modes, links and backups. Expected texts follow the writer's layout: members sorted, two
// spaces per level, no line break at the end.
class MCPClientConfigWriterTest : public QObject {
  Q_OBJECT

 private slots:
  void operations_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("desktopFolder");
    QTest::addColumn<QString>("before");
    // Checked for install and remove only: the sync branch does not store its return value, so its
    // rows always say true here.
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("after");  // $L stands for the launcher path
    QTest::addColumn<int>("backups");
    QTest::addColumn<QString>("logged");

    // The whole file when the entry is all that is left. Several rows share it to show that an
    // older entry's extra members or a wrong "mcpServers" are gone.
    const QString entry =
        "{\n  \"mcpServers\": {\n    \"lumora\": {\n      \"command\": \"$L\"\n"
        "    }\n  }\n}";
    // No backup is counted, as there was no earlier version to keep.
    QTest::newRow("install without a file creates one with the entry")
        << "install" << true << kNone << true << entry << 0
        << "Updated Claude Desktop config at $C";
    QTest::newRow("install without Claude Desktop touches nothing")
        << "install" << false << kNone << false << kNone << 0
        << "Claude Desktop not detected; skipping automatic config merge";
    // Sorting applies at each level: zeta, mcpServers, alpha becomes alpha, mcpServers, zeta, and
    // inside "other" the member "args" moves before "command".
    QTest::newRow("install keeps other servers and members, sorted")
        << "install" << true
        << R"({"zeta": 1, "mcpServers": {"other": {"command": "x", "args": ["a"]}}, "alpha": true})"
        << true
        << "{\n  \"alpha\": true,\n  \"mcpServers\": {\n    \"lumora\": {\n      \"command\": "
           "\"$L\"\n    },\n    \"other\": {\n      \"args\": [\n        \"a\"\n      ],\n      "
           "\"command\": \"x\"\n    }\n  },\n  \"zeta\": 1\n}"
        << 1 << "";
    // The entry is replaced as a whole, not merged, so "args" and "env" do not survive.
    QTest::newRow("install replaces an entry with args and env")
        << "install" << true
        << R"({"mcpServers": {"lumora": {"command": "/x", "args": ["-v"], "env": {"A": "1"}}}})"
        << true << entry << 1 << "";
    // The meaning is the same before and after, yet install does not compare: the one-line file is
    // laid out anew and a backup is made.
    QTest::newRow("install rewrites a right entry all the same")
        << "install" << true << R"({"mcpServers":{"lumora":{"command":"$L"}}})" << true << entry
        << 1 << "";
    // White space around the value is accepted on reading and does not come back on writing.
    QTest::newRow("install into a file with white space around it")
        << "install" << true << " \n{\"a\": 1}\n\n"
        << true
        << "{\n  \"a\": 1,\n  \"mcpServers\": {\n    \"lumora\": {\n      \"command\": "
           "\"$L\"\n    }\n  }\n}"
        << 1 << "";
    // Taking only the first {} would silently drop what follows it, so the file is refused and
    // stays.
    QTest::newRow("install refuses a second value after the first")
        << "install" << true << "{} {}" << false << kSame << 0
        << "Claude Desktop config is not a JSON object; refusing to overwrite";
    // The array's items leave the configuration, but the one backup still holds them.
    QTest::newRow("install replaces an mcpServers array")
        << "install" << true << R"({"mcpServers": [1, 2]})" << true << entry << 1 << "";
    QTest::newRow("remove replaces an mcpServers array with an empty object")
        << "remove" << true << R"({"mcpServers": [1, 2]})" << true << "{\n  \"mcpServers\": {}\n}"
        << 1 << "";
    // Removal writes even when there is nothing to remove, which shows in the sorted members and
    // the backup.
    QTest::newRow("remove without the entry still rewrites")
        << "remove" << true << R"({"b": 1, "a": [], "mcpServers": {"x": {}}})" << true
        << "{\n  \"a\": [],\n  \"b\": 1,\n  \"mcpServers\": {\n    \"x\": {}\n  }\n}" << 1 << "";
    QTest::newRow("remove takes the entry out")
        << "remove" << true << R"({"mcpServers": {"lumora": {"command": "$L"}, "x": {}}})" << true
        << "{\n  \"mcpServers\": {\n    \"x\": {}\n  }\n}" << 1 << "";
    QTest::newRow("remove without a file creates none")
        << "remove" << true << kNone << true << kNone << 0 << "";
    // The one-line layout survives because the servers compare equal and the writer returns before
    // it backs up or writes.
    QTest::newRow("sync leaves a right entry unwritten")
        << "sync" << true << R"({"mcpServers":{"lumora":{"command":"$L"}}})" << true << kSame << 0
        << "";
    QTest::newRow("sync adds no entry")
        << "sync" << true << R"({"mcpServers":{"x":{"command":"y"}}})" << true << kSame << 0 << "";
    // A sync asks only whether the file exists, not whether Claude Desktop is detected. The test
    // makes the folder here in spite of the false, as the file needs one.
    QTest::newRow("sync re-points an entry with more members")
        << "sync" << false << R"({"mcpServers":{"lumora":{"command":"/old/lumora-mcp","args":[]}}})"
        << true << entry << 1 << "";
    QTest::newRow("sync without a file writes none")
        << "sync" << true << kNone << true << kNone << 0 << "";
    // The three operations share one read, so each must refuse the same broken files and leave
    // them untouched, with no backup.
    for (const char* op : {"install", "remove", "sync"}) {
      const QString name = QString::fromUtf8(op);
      QTest::addRow("%s refuses a syntax error", op)
          << name << true << R"({"mcpServers": {)" << (name == "sync") << kSame << 0
          << "Claude Desktop config is not a JSON object; refusing to overwrite";
      // An empty file exists but is not JSON. It is not treated like an absent file, so nothing is
      // created over it.
      QTest::addRow("%s refuses an empty file", op)
          << name << true << "" << (name == "sync") << kSame << 0
          << "Claude Desktop config is not a JSON object; refusing to overwrite";
      // The array holds an object with "mcpServers" inside, to show that only the top level is
      // looked at.
      QTest::addRow("%s refuses a top-level array", op)
          << name << true << R"([{"mcpServers": {}}])" << (name == "sync") << kSame << 0
          << "Claude Desktop config is not a JSON object; refusing to overwrite";
    }
  }

  void operations() {
    QFETCH(QString, operation);
    QFETCH(bool, desktopFolder);
    QFETCH(QString, before);
    QFETCH(bool, result);
    QFETCH(QString, after);
    QFETCH(int, backups);
    QFETCH(QString, logged);
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const std::string launcher = paths.launcherPath();
    const std::string config = paths.claudeDesktopConfig();
    // Takes the text by value because QString::replace edits in place. The real paths are known
    // only once the TestHome exists, which is why the table holds $L and $C.
    const auto fill = [&](QString text) {
      return text.replace("$L", QString::fromStdString(launcher))
          .replace("$C", QString::fromStdString(config))
          .toStdString();
    };
    if (desktopFolder || before != kNone) TestHome::mkdirs(paths.claudeDesktopFolder());
    if (before != kNone) writeText(config, fill(before));
    LogLines log;

    // Stays true for a sync, which matches the true in each sync row.
    bool got = true;
    if (operation == "install") {
      got = MCPClientConfigWriter::installIntoClaudeDesktop(paths, launcher);
    } else if (operation == "remove") {
      got = MCPClientConfigWriter::removeFromClaudeDesktop(paths);
    } else {
      MCPClientConfigWriter::syncClaudeDesktopIfPresent(paths, launcher);
    }

    QCOMPARE(got, result);
    if (after == kNone) {
      QVERIFY(!anythingAt(config));
    } else if (after == kSame) {
      QCOMPARE(readText(config), fill(before));
    } else {
      QCOMPARE(readText(config), fill(after));
    }
    QCOMPARE(static_cast<int>(backupsOf(config).size()), backups);
    // Compared with the text from before the call, so the backup must be the old version and not
    // the new one.
    if (backups == 1) QCOMPARE(readText(backupsOf(config)[0]), fill(before));
    // An empty cell means that the row makes no claim about the log, not that nothing was logged.
    if (!logged.isEmpty()) {
      QVERIFY2(log.has("[MCPClientConfigWriter] " + fill(logged)),
               log.lines().empty() ? "nothing logged" : log.lines()[0].c_str());
    }
  }

  void numbersKeepTheirTextAsWritten() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    // Each number would change in a round trip through a double or a 64-bit integer:
    // 18446744073709551615 is 2^64 - 1, -9223372036854775809 is one below the smallest signed
    // 64-bit value, 1E+400 exceeds a double, 2.50 would lose its zero and -0 its sign.
    writeText(paths.claudeDesktopConfig(),
              R"({"big": 123456789012345678901234567890, "u64": 18446744073709551615,)"
              R"( "under": -9223372036854775809, "dec": 0.1, "tiny": 1e-7, "huge": 1E+400,)"
              R"( "frac": 2.50, "neg0": -0,)"
              " \"s\": \"\\u00e9\\ud83d\\ude00\\n\\\"\\\\\\/\"}");
    QVERIFY(MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath()));
    const std::string text = readText(paths.claudeDesktopConfig());
    QCOMPARE(text,
             "{\n  \"big\": 123456789012345678901234567890,\n  \"dec\": 0.1,\n"
             "  \"frac\": 2.50,\n  \"huge\": 1E+400,\n  \"mcpServers\": {\n"
             "    \"lumora\": {\n      \"command\": " +
                 config_json::quoted(paths.launcherPath()) +
                 "\n    }\n  },\n  \"neg0\": -0,\n  \"s\": \"é😀\\n\\\"\\\\/\",\n"
                 "  \"tiny\": 1e-7,\n  \"u64\": 18446744073709551615,\n"
                 "  \"under\": -9223372036854775809\n}");
  }

  // JavaScript writes a lone UTF-16 surrogate as an escape; the file is read, and each such
  // escape is written back as the same code unit's escape. Bytes that are not UTF-8 still make
  // the file unreadable: it stays as it was and the log says why.
  void loneSurrogatesAreKeptAsEscapes_data() {
    QTest::addColumn<QByteArray>("value");    // the JSON text of a string
    QTest::addColumn<QByteArray>("written");  // "": the file is refused
    QTest::newRow("a lone high surrogate")
        << QByteArray(R"("a\ud83d b")") << QByteArray(R"("a\ud83d b")");
    QTest::newRow("a lone low surrogate at the end")
        << QByteArray(R"("\ude00")") << QByteArray(R"("\ude00")");
    // The code unit is kept, not its spelling: the hex digits come back in lower case.
    QTest::newRow("upper-case digits") << QByteArray(R"("\uD83D")") << QByteArray(R"("\ud83d")");
    QTest::newRow("two highs, then a pair")
        << QByteArray(R"("\ud83d\ud83d\ude00")") << QByteArray("\"\\ud83d😀\"");
    QTest::newRow("an escaped backslash before u")
        << QByteArray(R"("\\ud83d")") << QByteArray(R"("\\ud83d")");
    // Keys go through the same text rules as values. The expected text is indented deeper because
    // the object sits inside "history".
    QTest::newRow("in a key") << QByteArray(R"({"\udc00": 1})")
                              << QByteArray("{\n    \"\\udc00\": 1\n  }");
    // The raw byte FF decides: the lone surrogate beside it would be accepted, but the file as a
    // whole is not UTF-8.
    QTest::newRow("beside bytes that are not UTF-8")
        << QByteArray("\"\\ud83d \xff\"") << QByteArray("");
  }
  void loneSurrogatesAreKeptAsEscapes() {
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, written);
    TestHome home;
    const IntegrationPaths paths = home.paths();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    // The value is wrapped in a member that the writer has no reason to touch, so any change in it
    // comes from reading and writing alone.
    const std::string before = "{\"history\": " + value.toStdString() + "}";
    writeText(paths.claudeDesktopConfig(), before);
    LogLines log;
    const bool wrote = MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath());
    // An empty `written` stands for the refused file, so it also gives the expected result of the
    // call.
    QCOMPARE(wrote, !written.isEmpty());
    if (written.isEmpty()) {
      QCOMPARE(readText(paths.claudeDesktopConfig()), before);
      QVERIFY(log.has("[MCPClientConfigWriter] Claude Desktop config at " +
                      paths.claudeDesktopConfig() + ": not valid UTF-8"));
      return;
    }
    QCOMPARE(readText(paths.claudeDesktopConfig()),
             "{\n  \"history\": " + written.toStdString() +
                 ",\n  \"mcpServers\": {\n    \"lumora\": {\n      \"command\": " +
                 config_json::quoted(paths.launcherPath()) + "\n    }\n  }\n}");
    // A lone surrogate elsewhere in the file does not keep the entry from being found when the
    // result is read again.
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(),
                                                             paths.claudeDesktopConfig()));
  }

  // A home folder whose name is not UTF-8 (a Latin-1 byte, or the bytes that stand for a lone
  // surrogate, which would go out as a \udXXX escape) gives a launcher path that JSON cannot
  // name: the file and its backups stay as they were, the log says why, and the entry does not
  // count as the app's.
  void aLauncherPathThatIsNotUtf8IsRefused_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("folder");
    QTest::addColumn<QByteArray>("shown");  // the folder's name in the log
    QTest::newRow("install, a Latin-1 byte")
        << "install" << QByteArray("h\xe9me") << QByteArray("h\\xE9me");
    QTest::newRow("install, a lone surrogate's bytes")
        << "install" << QByteArray("h\xed\xa0\x80me") << QByteArray("h\\xED\\xA0\\x80me");
    // A sync is the path taken at launch, without the user asking, so it has to refuse just as an
    // install does.
    QTest::newRow("sync, a lone surrogate's bytes")
        << "sync" << QByteArray("h\xed\xa0\x80me") << QByteArray("h\\xED\\xA0\\x80me");
  }
  void aLauncherPathThatIsNotUtf8IsRefused() {
    QFETCH(QString, operation);
    QFETCH(QByteArray, folder);
    QFETCH(QByteArray, shown);
    TestHome home(folder.toStdString());
    const IntegrationPaths paths = home.paths();
    const std::string launcher = paths.launcherPath();
    const std::string config = paths.claudeDesktopConfig();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    // The old entry gives a sync something to re-point; without it, a sync would leave the file
    // alone for another reason and the test would show nothing.
    const std::string before = R"({"mcpServers": {"lumora": {"command": "/old/lumora-mcp"}}})";
    writeText(config, before);
    LogLines log;
    if (operation == "install") {
      QVERIFY(!MCPClientConfigWriter::installIntoClaudeDesktop(paths, launcher));
    } else {
      // Called without logRefusal, whose default is true, so the refusal is expected in the log
      // here too.
      MCPClientConfigWriter::syncClaudeDesktopIfPresent(paths, launcher);
    }
    QCOMPARE(readText(config), before);
    // The path is checked before the file is opened, so a refusal leaves no backup.
    QVERIFY(backupsOf(config).empty());
    std::string logged = launcher;
    // Swaps the folder's raw bytes for their shown form, the only part of the path that the log
    // writes differently.
    logged.replace(logged.find(folder.toStdString()), folder.size(), shown.toStdString());
    QVERIFY2(log.has("[MCPClientConfigWriter] Refusing to write Claude Desktop config: the "
                     "launcher path " +
                     logged + " is not valid UTF-8"),
             log.lines().empty() ? "nothing logged" : log.lines()[0].c_str());
    // Nor is an entry that holds the path's bytes, as an escape, the app's.
    writeText(config,
              R"({"mcpServers": {"lumora": {"command": )" + config_json::quoted(launcher) + "}}}");
    // What makes this false is the UTF-8 check on the launcher path, which holds even if the
    // escape parses back to the very same bytes.
    QVERIFY(!MCPClientConfigWriter::isClaudeDesktopConfigured(launcher, config));
  }

  void aPathWithQuotesBackslashesAndDollarsRoundTrips() {
    // The folder's name holds two quotes, one backslash and a $: the first two need escapes in
    // JSON, and the $ must pass through unexpanded.
    TestHome home("my \"home\" \\ $HOME");
    const IntegrationPaths paths = home.paths();
    const std::string launcher = paths.launcherPath();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    QVERIFY(MCPClientConfigWriter::installIntoClaudeDesktop(paths, launcher));
    QVERIFY(
        MCPClientConfigWriter::isClaudeDesktopConfigured(launcher, paths.claudeDesktopConfig()));
    // In the file each quote is \" and the backslash is doubled, while $HOME stands as it is.
    QVERIFY(readText(paths.claudeDesktopConfig()).find("my \\\"home\\\" \\\\ $HOME") !=
            std::string::npos);
    // Both builders are checked by parsing their text, since a user pastes it by hand and a wrong
    // escape would break the whole file.
    for (const std::string& snippet :
         {MCPClientConfigWriter::claudeDesktopSnippet(launcher),
          MCPClientConfigWriter::claudeDesktopSnippetFallback(launcher)}) {
      const std::optional<config_json::Value> parsed = config_json::parse(snippet);
      QVERIFY2(parsed.has_value(), snippet.c_str());
      QCOMPARE(parsed->find("mcpServers")->find("lumora")->find("command")->text, launcher);
    }
  }

  void snippetsTakeTheWrittenFormAndTheFixedLayout() {
    QCOMPARE(MCPClientConfigWriter::claudeDesktopSnippet("/h/.local/bin/lumora-mcp"),
             onlyEntry("/h/.local/bin/lumora-mcp"));
    // Only the path varies in the fixed layout, and it is still escaped: a"b comes out as a\"b.
    QCOMPARE(MCPClientConfigWriter::claudeDesktopSnippetFallback("/h/a\"b"),
             std::string("{\n  \"mcpServers\": {\n    \"lumora\": { \"command\": "
                         "\"/h/a\\\"b\" }\n  }\n}"));
    // A path that is not UTF-8 cannot take the written form.
    QCOMPARE(MCPClientConfigWriter::claudeDesktopSnippet("/h/\xff"),
             MCPClientConfigWriter::claudeDesktopSnippetFallback("/h/\xff"));
  }

  void theFilesModeIsKeptAndANewFileIsTheUsersAlone() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const std::string config = paths.claudeDesktopConfig();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    QVERIFY(MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath()));
    // There was no file whose mode could be kept, so the new one is readable and writable by its
    // owner only.
    QCOMPARE(modeOf(config), mode_t{0600});
    ::chmod(config.c_str(), 0640);
    // 0640 differs from the 0600 of a new file, so finding it afterwards shows that the mode was
    // carried over and not set anew.
    QVERIFY(MCPClientConfigWriter::removeFromClaudeDesktop(paths));
    QCOMPARE(modeOf(config), mode_t{0640});
    // The backup holds the same settings, so it must not be open to more users than the file was.
    // at(0) throws if there is no backup, where [0] would be undefined.
    QCOMPARE(modeOf(backupsOf(config).at(0)), mode_t{0640});
  }

  void aLinkedFileStaysLinkedAndIsWrittenAtItsTarget() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const std::string config = paths.claudeDesktopConfig();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    TestHome::mkdirs(home.home() + "/dotfiles/claude");
    const std::string target = home.home() + "/dotfiles/claude/desktop.json";
    writeText(target, R"({"keep": 1})");
    ::chmod(target.c_str(), 0644);
    // A relative target is resolved from the folder that holds the link, here two levels below the
    // home folder, so the writer cannot use the link's text as a path from anywhere else.
    QCOMPARE(::symlink("../../dotfiles/claude/desktop.json", config.c_str()), 0);

    QVERIFY(MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath()));

    // Renaming a new file over the configuration's own path would put a plain file in place of the
    // link and cut off the user's dotfiles.
    QVERIFY(isLink(config));
    QCOMPARE(linkTarget(config), std::string("../../dotfiles/claude/desktop.json"));
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(), target));
    QVERIFY(readText(target).find("\"keep\": 1") != std::string::npos);
    QCOMPARE(modeOf(target), mode_t{0644});
    // The backup lies beside the link, not beside the target, and holds the target's earlier
    // content.
    QCOMPARE(readText(backupsOf(config).at(0)), std::string(R"({"keep": 1})"));
  }

  void theOldestOfFourBackupsGoes() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const std::string config = paths.claudeDesktopConfig();
    TestHome::mkdirs(paths.claudeDesktopFolder());
    // Three made-up backups fill the quota exactly, so the one made by the install below is the
    // fourth. Their seconds have ten digits, like today's, and therefore sort before it.
    for (const char* second : {"1000000001", "1000000002", "1000000003"}) {
      writeText(config + ".bak-" + second, second);
    }
    writeText(config, R"({"version": "before"})");
    // Taken before the install: together with the time read afterwards it bounds the second in the
    // new backup's name, which the test cannot know exactly.
    const std::time_t started = std::time(nullptr);

    QVERIFY(MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath()));

    const std::vector<std::string> kept = backupsOf(config);
    QCOMPARE(static_cast<int>(kept.size()), 3);
    // 1000000001 is gone and the next two moved up, so pruning counted the new backup and dropped
    // the oldest.
    QCOMPARE(kept[0], config + ".bak-1000000002");
    QCOMPARE(kept[1], config + ".bak-1000000003");
    // The seconds follow the last '-' of the path, so dashes in a folder's name do no harm.
    const long newest = std::stol(kept[2].substr(kept[2].rfind('-') + 1));
    QVERIFY(newest >= started && newest <= std::time(nullptr));
    QCOMPARE(readText(kept[2]), std::string(R"({"version": "before"})"));
  }

  void anUnreadableFileIsLeftAlone() {
    TestHome home;
    const IntegrationPaths paths = home.paths();
    // The path exists but cannot be read as a file, so the writer must not take it for an absent
    // file and create one.
    TestHome::mkdirs(paths.claudeDesktopConfig());  // a folder where the file should be
    LogLines log;
    QVERIFY(!MCPClientConfigWriter::installIntoClaudeDesktop(paths, paths.launcherPath()));
    QVERIFY(!MCPClientConfigWriter::removeFromClaudeDesktop(paths));
    QVERIFY(log.has("[MCPClientConfigWriter] Could not read Claude Desktop config"));
    // Reading comes before the backup step, so a failed read leaves nothing behind.
    QVERIFY(backupsOf(paths.claudeDesktopConfig()).empty());
  }

  void configuredOnlyForTheExactCommand_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("configured");
    QTest::newRow("exact") << R"({"mcpServers": {"lumora": {"command": "$L"}}})" << true;
    QTest::newRow("with more members")
        << R"({"mcpServers": {"lumora": {"command": "$L", "args": []}}})" << true;
    // The comparison is by exact text: /x/ is not folded into /x, although both might name the
    // same file.
    QTest::newRow("trailing slash") << R"({"mcpServers": {"lumora": {"command": "$L/"}}})" << false;
    // $U is the launcher path in upper case, which on a case-sensitive file system is another
    // file.
    QTest::newRow("other case") << R"({"mcpServers": {"lumora": {"command": "$U"}}})" << false;
    QTest::newRow("command not a text")
        << R"({"mcpServers": {"lumora": {"command": ["$L"]}}})" << false;
    // The right text in the wrong place does not count, since each level must be an object down to
    // "command".
    QTest::newRow("entry not an object") << R"({"mcpServers": {"lumora": "$L"}})" << false;
    QTest::newRow("servers not an object") << R"({"mcpServers": [{"lumora": "$L"}]})" << false;
    QTest::newRow("not JSON") << R"({"mcpServers": )" << false;
    // An absent file is simply not configured; the check neither creates it nor fails.
    QTest::newRow("no file") << kNone << false;
  }

  void configuredOnlyForTheExactCommand() {
    QFETCH(QString, file);
    QFETCH(bool, configured);
    TestHome home;
    const IntegrationPaths paths = home.paths();
    const QString launcher = QString::fromStdString(paths.launcherPath());
    TestHome::mkdirs(paths.claudeDesktopFolder());
    if (file != kNone) {
      writeText(paths.claudeDesktopConfig(),
                file.replace("$L", launcher).replace("$U", launcher.toUpper()).toStdString());
    }
    QCOMPARE(MCPClientConfigWriter::isClaudeDesktopConfigured(paths.launcherPath(),
                                                              paths.claudeDesktopConfig()),
             configured);
  }

  void detectedByItsFolderOrItsDesktopEntry() {
    TestHome home;
    IntegrationPaths paths = home.paths();
    // The folder is listed before it exists, so the first check also shows that a missing
    // applications folder is passed over.
    paths.applicationFolders.push_back(home.root() + "/share/applications");
    QVERIFY(!MCPClientConfigWriter::isClaudeDesktopInstalled(paths));
    TestHome::mkdirs(home.root() + "/share/applications");
    writeText(home.root() + "/share/applications/claude-desktop.desktop", "[Desktop Entry]\n");
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopInstalled(paths));
    // Takes the listed folder away again while the desktop entry stays on disk, which shows that
    // only listed folders are searched and leaves the configuration folder as the one sign for the
    // last check.
    paths.applicationFolders.pop_back();
    QVERIFY(!MCPClientConfigWriter::isClaudeDesktopInstalled(paths));
    TestHome::mkdirs(paths.claudeDesktopFolder());
    QVERIFY(MCPClientConfigWriter::isClaudeDesktopInstalled(paths));
  }

  void claudeCodesArgumentsAreTheNineInOrder() {
    // The path has a space and stays a single item: the arguments go to the tool as a list, so the
    // text needs no quoting.
    QCOMPARE(MCPClientConfigWriter::claudeCodeArguments("/h/my bin/lumora-mcp"),
             (std::vector<std::string>{"mcp", "add", "--scope", "user", "--transport", "stdio",
                                       "lumora", "--", "/h/my bin/lumora-mcp"}));
  }
};

// No window is needed, so the core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(MCPClientConfigWriterTest)
#include "mcp_client_config_writer_test.moc"
