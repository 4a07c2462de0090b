// The Smart Life pairing store and form over the stub engine: what the engine offers decides
// cloud and entry support, unknown numbers read as idle and `other`, the finds-ended counter
// moves once per ended find, the form's choice skips paired and paired-here lights, the cloud
// list shows addresses first but pairs by the engine's position, and a chosen file is read only
// when it is a regular file of at most 1 MiB in valid UTF-8.
#include <sys/stat.h>
#include <sys/types.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/addlight/tuya_pair_form.h"
#include "app/addlight/tuya_pair_store.h"
#include "testing/app_engine/stub_tuya_controls.h"

using namespace lumora::app;
using lumora::NativeFunctionTable;

namespace {

using Drop = std::function<void(NativeFunctionTable&)>;

// Three engine entries in the stub's devices-text form.
const char* kTwoFirstPaired = "@dev-a|Lamp A|10.0.0.1|1\n@dev-b|Lamp B|10.0.0.2|0\n";
// Each line is one entry: the id after the at sign, then the name, the address and a 1 when the
// engine already counts the light as paired.
const char* kTwo = "@dev-a|Lamp A|10.0.0.1|0\n@dev-b|Lamp B|10.0.0.2|0\n";
const char* kAllPaired = "@dev-a|Lamp A||1\n@dev-b|Lamp B||1\n";

}  // namespace

// Lets a Drop travel as a column of the data table, since Qt Test stores and fetches row values by
// meta type.
Q_DECLARE_METATYPE(Drop)

class TuyaPairStoreTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test and each data row. The library object is built anew every
  // time, so a function pointer that one test clears does not carry over to the next; the exact
  // call counts below also rely on a fresh start.
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    QVERIFY(stub_.bind(lib_->library()));
  }
  // Runs after the test body has returned. The stores are locals there and hold a reference to the
  // NativeLib, so they are gone before it is destroyed.
  void cleanup() { lib_.reset(); }

  // Three functions decide cloud support and two decide entry support. Losing one of either group
  // must leave the other group's support as it was.
  void supportFollowsTheBoundFunctions_data() {
    QTest::addColumn<Drop>("drop");
    QTest::addColumn<bool>("cloud");
    QTest::addColumn<bool>("entries");
    QTest::newRow("all") << Drop([](NativeFunctionTable&) {}) << true << true;
    QTest::newRow("no cloud find") << Drop([](auto& t) { t.lm_tuya_cloud_find = nullptr; })
                                   << false << true;
    QTest::newRow("no cloud state") << Drop([](auto& t) { t.lm_tuya_cloud_state = nullptr; })
                                    << false << true;
    QTest::newRow("no cloud begin")
        << Drop([](auto& t) { t.lm_tuya_pair_begin_cloud = nullptr; }) << false << true;
    QTest::newRow("no entries read")
        << Drop([](auto& t) { t.lm_tuya_pair_entries_read = nullptr; }) << true << false;
    QTest::newRow("no entry begin")
        << Drop([](auto& t) { t.lm_tuya_pair_begin_entry = nullptr; }) << true << false;
    // From this row on the missing function is one that pairing itself needs, so cloud and entries
    // both go.
    QTest::newRow("no search") << Drop([](auto& t) { t.lm_tuya_pair_search = nullptr; })
                               << false << false;
    QTest::newRow("no begin") << Drop([](auto& t) { t.lm_tuya_pair_begin = nullptr; }) << false
                              << false;
    QTest::newRow("no state") << Drop([](auto& t) { t.lm_tuya_pair_state = nullptr; }) << false
                              << false;
    QTest::newRow("no callback")
        << Drop([](auto& t) { t.lm_tuya_pair_set_callback = nullptr; }) << false << false;
  }
  void supportFollowsTheBoundFunctions() {
    QFETCH(Drop, drop);
    QFETCH(bool, cloud);
    QFETCH(bool, entries);
    // The pointer is cleared before the store is built, so the constructor already meets the
    // reduced table.
    drop(lib_->tableForTests());
    TuyaPairStore store(*lib_);
    QCOMPARE(store.supportsCloud(), cloud);
    QCOMPARE(store.supportsEntries(), entries);
    TuyaPairForm form(&store);
    // Cloud support alone drives the form's layout: with it the form starts on the cloud tab and
    // shows no tabs, without it the tabs appear and manual entry comes first, even if entries can
    // be read.
    QCOMPARE(form.showsTabs(), !cloud);
    QCOMPARE(form.tab(), cloud ? TuyaPairForm::Tab::cloud : TuyaPairForm::Tab::manual);
  }

  void withoutAnEngineNothingIsOfferedOrRegistered() {
    NativeLib none(std::vector<std::string>{"/nonexistent/libLumora.Native.so"});
    QVERIFY(!none.isLoaded());
    TuyaPairStore store(none);
    QVERIFY(!store.supportsCloud() && !store.supportsEntries() && !store.pairingAvailable());
    // Both calls must come back without a bound function to call and leave the store at its
    // initial values.
    store.findLights(QStringLiteral("id"), QStringLiteral("secret"));
    store.refreshFromNative();
    QCOMPARE(store.state(), TuyaPairStore::State::idle);
    QVERIFY(store.candidates().isEmpty() && !store.cloudOutcome() && store.message().isEmpty());
    // The stub watches the engine that init loaded, which this store was never given; a
    // registration here would mean the store had reached past its own library.
    QCOMPARE(stub_.count("lm_tuya_pair_set_callback"), 0);
  }

  void unknownNumbersReadAsIdleAndOther() {
    TuyaPairStore store(*lib_);
    // State has no case for 9 and the problem number 12 is unknown as well, yet both texts must
    // still arrive unchanged.
    stub_.set(9, "odd", "");
    stub_.cloud(2, 12, "Tuya said no.", "");
    stub_.fire(1);
    // The wait is on the message because the state is idle from the start: waiting for idle would
    // succeed at once, before the queued refresh had run.
    QTRY_COMPARE(store.message(), QStringLiteral("odd"));
    QCOMPARE(store.state(), TuyaPairStore::State::idle);
    QVERIFY(store.cloudOutcome());
    QCOMPARE(store.cloudOutcome()->problem, TuyaCloudProblem::other);
    QCOMPARE(store.cloudOutcome()->message, QStringLiteral("Tuya said no."));
    QCOMPARE(tuyaCloudProblemFrom(-1), TuyaCloudProblem::other);
    QCOMPARE(tuyaCloudProblemFrom(7), TuyaCloudProblem::trialEnded);
  }

  void aCallbackInsideTheFindOnlyQueuesARefresh() {
    TuyaPairStore store(*lib_);
    store.findLights(QStringLiteral("id"), QStringLiteral("secret"));
    // The find's own refresh ran; the one the engine's in-call notice asked for has not.
    QCOMPARE(stub_.count("lm_tuya_pair_state"), 1);
    QVERIFY(store.cloudFinding());
    // The wait runs the event loop, which delivers the queued refresh and takes the count from 1
    // to 2.
    QTRY_COMPARE(stub_.count("lm_tuya_pair_state"), 2);
    QCOMPARE(store.cloudFindsEnded(), 0);
  }

  void findsEndedMovesOncePerEndedFind() {
    TuyaPairStore store(*lib_);
    QSignalSpy ended(&store, &TuyaPairStore::cloudFindsEndedChanged);
    store.findLights(QStringLiteral("id"), QStringLiteral("secret"));
    stub_.fire(1);  // still running
    // Three reads: the find's own refresh, the one queued by the engine's notice during the call,
    // and the one from this fire. Notices are not merged, which makes the exact numbers here
    // possible.
    QTRY_COMPARE(stub_.count("lm_tuya_pair_state"), 3);
    QCOMPARE(store.cloudFindsEnded(), 0);
    stub_.cloud(2, 0, "Found 1 light.", "@dev-a|Lamp||0");
    // Two notices report the same ended find. Both refreshes see an ended state, but only the
    // first may move the counter.
    stub_.fire(2);
    QTRY_COMPARE(store.cloudFindsEnded(), 1);
    // Waits for 3 + 2 reads, so the second refresh has surely run before the counter is compared
    // again.
    QTRY_COMPARE(stub_.count("lm_tuya_pair_state"), 5);
    QCOMPARE(store.cloudFindsEnded(), 1);
    QCOMPARE(ended.count(), 1);

    // Two overlapping finds: the engine drops the first, the count moves once.
    store.findLights(QStringLiteral("id"), QStringLiteral("one"));
    store.findLights(QStringLiteral("id"), QStringLiteral("two"));
    // Starting a find also clears the outcome that the earlier, finished one left behind.
    QVERIFY(store.cloudFinding() && !store.cloudOutcome());
    stub_.cloud(2, 0, "Found 1 light.", "@dev-a|Lamp||0");
    stub_.fire(1);
    QTRY_COMPARE(store.cloudFindsEnded(), 2);
    // One more notice after the end has been counted must change nothing.
    stub_.fire(1);
    // No change is expected, so there is no condition to wait for; the short pause just gives the
    // queued refresh time to run.
    QTest::qWait(10);
    QCOMPARE(store.cloudFindsEnded(), 2);

    // A cancelled find leaves no outcome and no count.
    store.findLights(QStringLiteral("id"), QStringLiteral("three"));
    store.cloudCancel();
    // The cancel also reaches the store through a refresh, hence the wait instead of a direct
    // check.
    QTRY_VERIFY(!store.cloudFinding());
    QVERIFY(!store.cloudOutcome());
    QTest::qWait(10);
    QCOMPARE(store.cloudFindsEnded(), 2);
  }

  void choosingSkipsPairedLights_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("name");
    QTest::newRow("first paired") << kTwoFirstPaired << "dev-b" << "Lamp B";
    QTest::newRow("none paired") << kTwo << "dev-a" << "Lamp A";
    // With no unpaired light left the choice falls back to the first entry instead of staying
    // empty.
    QTest::newRow("all paired") << kAllPaired << "dev-a" << "Lamp A";
    QTest::newRow("blank") << " \n\t\n" << "" << "";
  }
  void choosingSkipsPairedLights() {
    QFETCH(QString, text);
    QFETCH(QString, chosen);
    QFETCH(QString, name);
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.setPasteText(text);
    QCOMPARE(form.pasteChosenId(), chosen);
    QCOMPARE(form.pasteName(), name);
    // This covers the blank row too: whitespace alone counts as nothing pasted, not as text the
    // engine refused.
    QVERIFY(!form.pasteRejected());
  }

  // Two kinds of paired are told apart. A light the engine's text marks as paired may still be
  // chosen and paired again, while one paired through this form may not.
  void aLightPairedHereIsNeverChosenAgain() {
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.setTab(TuyaPairForm::Tab::paste);
    form.setPasteText(kAllPaired);
    QCOMPARE(form.pasteChosenId(), QStringLiteral("dev-a"));
    QVERIFY(form.chosenEntryPaired());
    // The begin call goes out although dev-a carries the paired flag.
    form.pairChosen();
    QCOMPARE(stub_.count("lm_tuya_pair_begin_entry"), 1);
    stub_.set(4, "", "Lamp A");
    stub_.fire(1);
    QTRY_COMPARE(store.state(), TuyaPairStore::State::paired);
    // On rereading, the form takes up the store's paired state: dev-a joins pairedHere and the
    // choice moves on to dev-b, which the text flags as paired too but which this form has not
    // paired.
    form.reread();
    QCOMPARE(form.pairedHere(), QSet<QString>{QStringLiteral("dev-a")});
    QCOMPARE(form.pasteChosenId(), QStringLiteral("dev-b"));
    QCOMPARE(form.entryDetail(form.pasteEntries().at(0).toMap()),
             QStringLiteral("already paired"));
    // Picking the paired row again still pairs nothing.
    form.choose(QStringLiteral("paste"), QStringLiteral("dev-a"));
    QVERIFY(!form.chosenEntry());
    form.reread();
    QCOMPARE(form.pasteChosenId(), QStringLiteral("dev-b"));
  }

  void garbageIsRejectedAndNeedsTheEntryFunctions() {
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.setPasteText(QStringLiteral("{ not an entry }"));
    QVERIFY(form.pasteRejected());
    lib_->tableForTests().lm_tuya_pair_entry_paired = nullptr;
    // The garbage above was already sent to the engine, so the count is taken now and compared
    // with itself later instead of with zero.
    const int reads = stub_.count("lm_tuya_pair_entries_read");
    form.setPasteText(kTwo);
    QVERIFY(form.pasteRejected());
    QCOMPARE(stub_.count("lm_tuya_pair_entries_read"), reads);  // the text was not sent
  }

  void theCloudListShowsAddressesFirstAndPairsByTheEnginePosition() {
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.setAccessId(QStringLiteral(" id "));
    form.setAccessSecret(QStringLiteral("secret"));
    form.findLights();
    form.findLights();  // ignored while its find runs
    QCOMPARE(stub_.count("lm_tuya_cloud_find"), 1);
    // The codes reach the engine with their spaces intact, unlike the light's name further down,
    // which is trimmed.
    QVERIFY(stub_.calls().contains(QStringLiteral("lm_tuya_cloud_find( id |secret)")));
    // In the engine's list dev-b is at position 0 without an address and dev-a at position 1 with
    // one. The form turns that order round for display.
    stub_.cloud(2, 0, "Found 2 lights.", "@dev-b|Lamp B||0\n@dev-a|Lamp A|10.0.0.9|0");
    stub_.fire(1);
    QTRY_COMPARE(store.cloudFindsEnded(), 1);
    form.cloudChanged();
    QVERIFY(form.codesFolded());
    QCOMPARE(form.cloudEntries().at(0).toMap().value("devId").toString(), QStringLiteral("dev-a"));
    QCOMPARE(form.cloudChosenId(), QStringLiteral("dev-a"));
    form.setCloudName(QStringLiteral("  Desk  "));
    form.pairChosen();
    // dev-a is row 0 on screen, but the engine must get 1, its place in the engine's own list;
    // sending the row number would pair dev-b.
    QVERIFY(stub_.calls().contains(QStringLiteral("lm_tuya_pair_begin_cloud(1|Desk)")));
  }

  void onlyAFindWithLightsAndNoProblemFoldsTheCodes_data() {
    QTest::addColumn<int>("problem");
    QTest::addColumn<QString>("lights");
    QTest::addColumn<bool>("folded");
    QTest::newRow("none, lights") << 0 << "@dev-a|Lamp||0" << true;
    QTest::newRow("none, no lights") << 0 << "" << false;
    // Lights alone are not enough: a reported problem keeps the codes unfolded so they can be
    // corrected.
    QTest::newRow("wrong codes, lights") << 2 << "@dev-a|Lamp||0" << false;
    QTest::newRow("no lights") << 5 << "" << false;
  }
  void onlyAFindWithLightsAndNoProblemFoldsTheCodes() {
    QFETCH(int, problem);
    QFETCH(QString, lights);
    QFETCH(bool, folded);
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.findLights();
    stub_.cloud(2, problem, "message", lights.toUtf8().constData());
    stub_.fire(1);
    // The ended find has to reach the store before cloudChanged is called, because the form
    // decides from the store's outcome.
    QTRY_COMPARE(store.cloudFindsEnded(), 1);
    form.cloudChanged();
    QCOMPARE(form.codesFolded(), folded);
  }

  void manualPairingSendsTheTrimmedFieldsUnlessOneIsConnecting() {
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    form.setDevId(QStringLiteral("  bf0123456789abcdefgh \n"));
    form.setKey(QStringLiteral("\t0123456789abcdef "));
    form.setName(QStringLiteral(" Desk "));
    form.pairManual();
    // Spaces, tab and newline around the values are gone. The third field is empty because the
    // test fills in only the id, the key and the name.
    QVERIFY(stub_.calls().contains(
        QStringLiteral("lm_tuya_pair_begin(bf0123456789abcdefgh|0123456789abcdef||Desk)")));
    stub_.set(3, "Connecting…", "");
    stub_.fire(1);
    QTRY_COMPARE(store.state(), TuyaPairStore::State::connecting);
    form.pairManual();
    // The count stays at 1, so the second request was dropped while the first was still
    // connecting.
    QCOMPARE(stub_.count("lm_tuya_pair_begin"), 1);
  }

  void showCodesNeedsCloudSupport() {
    lib_->tableForTests().lm_tuya_cloud_find = nullptr;
    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    // Starts on a tab that is neither the cloud tab nor the default without cloud support, so any
    // switch made by showCodes would show.
    form.setTab(TuyaPairForm::Tab::paste);
    form.showCodes();
    QCOMPARE(form.tab(), TuyaPairForm::Tab::paste);
    QVERIFY(!form.focusesAccessId());
  }

  void aChosenFileIsReadOnlyWhenRegularSmallAndUtf8() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Returns the path, or an empty string if the file cannot be created. The QFile is a local, so
    // the bytes are flushed and the file closed before a caller reads it.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::WriteOnly)) return QString();
      f.write(bytes);
      return f.fileName();
    };
    QByteArray exact = QByteArray(kTwo);
    // Trailing spaces bring the two valid entries to exactly the limit; the next file is one byte
    // longer and must be refused.
    exact += QByteArray(TuyaPairForm::kMaxFileBytes - exact.size(), ' ');
    const QString atLimit = write("limit.json", exact);
    const QString over = write("over.json", exact + " ");
    // The bytes 0xff and 0xfe never occur in valid UTF-8, so the readable entries before them must
    // not save the file.
    const QString invalid = write("invalid.json", QByteArray(kTwo) + "\xff\xfe");
    // The content is ASCII, so the decoded length equals the byte count.
    QCOMPARE(TuyaPairForm::readChosenFile(atLimit).size(), TuyaPairForm::kMaxFileBytes);
    QVERIFY(TuyaPairForm::readChosenFile(over).isEmpty());
    QVERIFY(TuyaPairForm::readChosenFile(invalid).isEmpty());
    QVERIFY(TuyaPairForm::readChosenFile(dir.filePath("missing.json")).isEmpty());
    QVERIFY(TuyaPairForm::readChosenFile(dir.path()).isEmpty());
    const QString fifo = dir.filePath("fifo.json");
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so an ordinary open would hang the test.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY(TuyaPairForm::readChosenFile(fifo).isEmpty());  // and does not block

    TuyaPairStore store(*lib_);
    TuyaPairForm form(&store);
    // A URL that is not a local file is ignored: it does not even count as an opened file.
    form.open(QUrl(QStringLiteral("https://example.com/devices.json")));
    QVERIFY(!form.fileOpened());
    form.open(QUrl::fromLocalFile(atLimit));
    QCOMPARE(form.fileEntries().size(), 2);
    QVERIFY(!form.fileRejected());
    // The form still holds the good file when the first bad one is opened, so the rejection has to
    // replace an accepted state.
    for (const QString& bad : {over, invalid, fifo}) {
      form.open(QUrl::fromLocalFile(bad));
      QVERIFY2(form.fileRejected(), qPrintable(bad));
    }

    const QString locked = write("locked.json", kTwo);
    QVERIFY(QFile::setPermissions(locked, {}));
    // A user with root rights can open the file despite its empty permissions, and the last check
    // would then mean nothing. It comes last so that a skip leaves none of the earlier checks
    // undone.
    if (QFile f(locked); f.open(QIODevice::ReadOnly)) QSKIP("this user reads any file");
    QVERIFY(TuyaPairForm::readChosenFile(locked).isEmpty());
  }

 private:

  // A pointer, so that init can build a new library object for each test and cleanup can drop it;
  // stub_ lives as long as the test object and is bound again each time.
  std::unique_ptr<NativeLib> lib_;
  lumora::testing::StubTuyaControls stub_;
};

// The Q_OBJECT class is declared in this source file, so its generated moc code has to be included
// after it.
QTEST_MAIN(TuyaPairStoreTest)
#include "tuya_pair_store_test.moc"
