// Crash records read back from the spool, and the title, reason and detail made from them.
#include "app/platform/crash_report.h"

#include <dlfcn.h>
#include <signal.h>

#include <QFileInfo>
#include <QtTest>
#include <cstdlib>

#include "app/platform/crash_handler.h"

using namespace lumora::app;

namespace {

// Wraps a body in the first and last lines that parse demands. The body must end with a line feed,
// or "end" would join its last line.
QByteArray record(const QByteArray& body) {
  return QByteArray(lumora::app::crash::kRecordMagic) + "\n" + body + "end\n";
}

// Has neither magic line nor "end", so tests can append further lines before wrapping it. Its pc
// equals the third frame; the two before it stand for the handler's own.
const QByteArray kSegv =
    "signal 11\ncode 1\npid 4242\nthread 4243\nstarted 1700000000.250000000\n"
    "crashed 1700000100.750000000\naddress 0x0\nconsent 1\nbuild 0.2.0 (77)\npc 0x55550000a010\n"
    "frame 0x7f0000001000\nframe 0x7f0000002000\nframe 0x55550000a010\nframe 0x7f0000100042\n"
    "module 0x555500000000 /opt/lumora/bin/lumora\nmodule 0x7f0000000000 /usr/lib/libc.so.6\n"
    "module 0x7f0000100000 /opt/lumora/lib/libLumora.Native.so\n";

// Frames lie one byte apart from the module base upwards. pc equals the first one, so the whole
// list is kept unless a test changes pc.
CrashRecord withStack(int frames) {
  CrashRecord r;
  r.signal = SIGSEGV;
  r.code = SEGV_MAPERR;
  r.build = "1.0 (1)";
  r.modules = {{0x1000, "/x/liba.so"}};
  for (int i = 0; i < frames; ++i) r.frames.push_back(0x1000 + i);
  r.pc = 0x1000;
  return r;
}

}  // namespace

// Each test feeds record text or a hand-built CrashRecord to the functions of crash_report.h and
// compares exact strings. No signal is raised and no file is read back.
class CrashReportTest : public QObject {
  Q_OBJECT

 private slots:
  void aWholeRecordReadsBack() {
    const auto r = CrashRecord::parse(record(kSegv));
    QVERIFY(r);
    QCOMPARE(r->signal, 11);
    QCOMPARE(r->code, 1);
    QCOMPARE(r->pid, 4242);
    // 250000000 ns after the second is 250 ms, so a fraction read in the wrong unit would show
    // here.
    QCOMPARE(r->started.time_since_epoch(),
             std::chrono::system_clock::duration(std::chrono::milliseconds(1700000000250)));
    QCOMPARE(r->crashed.time_since_epoch(),
             std::chrono::system_clock::duration(std::chrono::milliseconds(1700000100750)));
    QVERIFY(r->consent);
    QCOMPARE(r->build, QString("0.2.0 (77)"));
    QCOMPARE(r->frames.size(), size_t{4});
    QCOMPARE(r->modules.size(), size_t{3});
    QCOMPARE(r->modules[2].path, QString("/opt/lumora/lib/libLumora.Native.so"));
  }

  void anIncompleteOrDamagedRecordDoesNotRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("cut before end") << QByteArray(crash::kRecordMagic) + "\n" + kSegv;
    // Takes off "d" and the line feed, so the text ends in "en" and its last element is not empty.
    QTest::newRow("cut inside end") << record(kSegv).chopped(2);
    QTest::newRow("wrong magic") << QByteArray("lumora-crash 9\n") + kSegv + "end\n";
    // Both times are well formed, which leaves the absent pid as the only reason to refuse.
    QTest::newRow("no pid") << record("signal 11\nstarted 1.000000000\ncrashed 2.000000000\n");
    QTest::newRow("bad time") << record("signal 11\npid 1\nstarted 1.5\ncrashed 2.000000000\n");
    // The address lacks its 0x prefix. As in the next two rows, one bad line spoils a record that
    // is otherwise whole.
    QTest::newRow("bad frame") << record(kSegv + "frame 12345\n");
    QTest::newRow("bad consent") << record(kSegv + "consent yes\n");
    QTest::newRow("module without path") << record(kSegv + "module 0x1000\n");
    // Splitting an empty text gives a single empty element, fewer than the three a record needs.
    QTest::newRow("empty") << QByteArray();
  }
  void anIncompleteOrDamagedRecordDoesNotRead() {
    QFETCH(QByteArray, text);
    QVERIFY(!CrashRecord::parse(text));
  }

  void linesOfALaterVersionArePassedOver() {
    QVERIFY(CrashRecord::parse(record(kSegv + "registers rax=1\n")));
  }

  void textsOfASegmentationFault() {
    const auto r = CrashRecord::parse(record(kSegv));
    // The empty braces make an empty function, so no symbols are looked up and each line ends at
    // its offset.
    const CrashTexts t = BuildCrashTexts(*r, {});
    QCOMPARE(t.title, QString("MetricKit crash (signal 11)"));
    QCOMPARE(t.reason, QString("SIGSEGV (SEGV_MAPERR) at 0x0"));
    // The stack starts at the interrupted instruction; the handler's own frames are left out.
    QCOMPARE(t.detail, QString("build 0.2.0 (77)\n"
                               "#0 0x55550000a010 lumora+0xa010\n"
                               "#1 0x7f0000100042 libLumora.Native.so+0x42\n"));
  }

  void reasonsBySignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // The braces turn the constant into the int that the column was declared with; QTest checks
    // that the types match.
    QTest::newRow("abort") << SIGABRT << int{SI_TKILL} << "SIGABRT (SI_TKILL)";
    QTest::newRow("sent SIGSEGV has no address") << SIGSEGV << int{SI_USER} << "SIGSEGV (SI_USER)";
    QTest::newRow("bus") << SIGBUS << int{BUS_ADRERR} << "SIGBUS (BUS_ADRERR) at 0xdead";
    QTest::newRow("fpe") << SIGFPE << int{FPE_INTDIV} << "SIGFPE (FPE_INTDIV) at 0xdead";
    QTest::newRow("ill") << SIGILL << int{ILL_ILLOPN} << "SIGILL (ILL_ILLOPN) at 0xdead";
    // An unknown but positive code still counts as a fault, so the number and the address both
    // appear.
    QTest::newRow("unnamed code") << SIGSEGV << 99 << "SIGSEGV (code 99) at 0xdead";
  }
  void reasonsBySignal() {
    QFETCH(int, signal);
    QFETCH(int, code);
    QFETCH(QString, reason);
    CrashRecord r;
    r.signal = signal;
    r.code = code;
    // Set for every row, so the rows whose reason has no "at" prove that the address was left out
    // on purpose.
    r.address = 0xdead;
    const CrashTexts t = BuildCrashTexts(r, {});
    QCOMPARE(t.title, "MetricKit crash (signal " + QString::number(signal) + ")");
    QCOMPARE(t.reason, reason);
  }

  void framesGetSymbolsWithModuleRelativeOffsets() {
    const auto r = CrashRecord::parse(record(kSegv));
    // Collects what the symboliser is asked, to check its input as well as the resulting text.
    QList<QPair<QString, uint64_t>> asked;
    const CrashSymboliser symbolise = [&asked](const QString& path,
                                               uint64_t offset) -> std::optional<QString> {
      asked.push_back({path, offset});
      if (path.endsWith("libLumora.Native.so")) return QString("lm_light_count+0x2");
      return std::nullopt;
    };
    const QString stack = CrashStackText(*r, symbolise);
    QCOMPARE(stack, QString("#0 0x55550000a010 lumora+0xa010\n"
                            "#1 0x7f0000100042 libLumora.Native.so+0x42 lm_light_count+0x2\n"));
    // Two calls only: the frames before pc are dropped before any symbol is looked up. The full
    // module path is passed on, although the text shows just the file name.
    QCOMPARE(asked,
             (QList<QPair<QString, uint64_t>>{{"/opt/lumora/bin/lumora", 0xa010},
                                              {"/opt/lumora/lib/libLumora.Native.so", 0x42}}));
  }

  void aPcThatNoFrameHoldsLeadsTheStack() {
    CrashRecord r = withStack(2);
    // Matches no frame, so it becomes #0 and the two frames move down. Its offset is 0x5000 -
    // 0x1000 = 0x4000.
    r.pc = 0x5000;
    QCOMPARE(CrashStackText(r, {}), QString("#0 0x5000 liba.so+0x4000\n"
                                            "#1 0x1000 liba.so+0x0\n"
                                            "#2 0x1001 liba.so+0x1\n"));
  }

  void addressesBelowEveryModuleStayBare() {
    CrashRecord r = withStack(0);
    // Below the only module base, 0x1000, so neither a module name nor an offset can be given.
    r.frames = {0x10};
    r.pc = 0x10;
    QCOMPARE(CrashStackText(r, {}), QString("#0 0x10\n"));
  }

  void aLongStackIsCutAfter16384Bytes_data() {
    QTest::addColumn<QString>("stack");
    QTest::addColumn<QString>("sent");
    const QString exact(kCrashStackLimit, 'a');
    QTest::newRow("20000 bytes") << QString(20000, 'a') << exact + QChar(0x2026);
    QTest::newRow("exactly 16384") << exact << exact;
    // "é" is two bytes; the one that straddles the cut becomes one replacement character.
    QTest::newRow("a character cut in two")
        << QString(kCrashStackLimit - 1, 'a') + QString::fromUtf8("éé")
        << QString(kCrashStackLimit - 1, 'a') + QChar(0xFFFD) + QChar(0x2026);
  }
  void aLongStackIsCutAfter16384Bytes() {
    QFETCH(QString, stack);
    QFETCH(QString, sent);
    QCOMPARE(CutCrashStack(stack), sent);
  }

  void theDetailCarriesTheCutStackUnderTheBuild() {
    // Each line takes at least 22 bytes, so 1000 frames give 22000 or more and the cut is sure to
    // happen. The text is plain ASCII, so no character is split and the size below is exact.
    const CrashRecord r = withStack(1000);
    const CrashTexts t = BuildCrashTexts(r, {});
    QVERIFY(t.detail.startsWith("build 1.0 (1)\n#0 0x1000 liba.so+0x0\n"));
    QVERIFY(t.detail.endsWith(QChar(0x2026)));
    QCOMPARE(t.detail.toUtf8().size(),
             QByteArray("build 1.0 (1)\n").size() + kCrashStackLimit + 3 /* "…" */);
  }

  void symbolsOfThisProcessComeFromItsLoadedObjects() {
    // libc is loaded here under its canonical path; a known export resolves by its offset.
    Dl_info info{};
    QVERIFY(::dladdr(reinterpret_cast<void*>(&::abort), &info) != 0);
    // SymboliseLoaded looks paths up in canonical form, while the loader may report a symbolic
    // link.
    const QString path = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalFilePath();
    CrashRecord r = withStack(0);
    r.modules = {};
    // The base a record names is where the object's first mapping starts: its load bias here.
    const auto base = reinterpret_cast<uintptr_t>(info.dli_fbase);
    r.modules.push_back({base, path});
    // Four bytes into the function, so the expected text has a known, non-zero distance from the
    // symbol.
    r.frames = {reinterpret_cast<uintptr_t>(&::abort) + 4};
    // Equal to the only frame, so the stack has one line rather than two.
    r.pc = r.frames[0];
    QVERIFY2(CrashStackText(r, &SymboliseLoaded).contains(" abort+0x4\n"),
             qPrintable(CrashStackText(r, &SymboliseLoaded)));
    // An object that is not loaded has no base to add the offset to, so the answer is none rather
    // than a guess.
    QVERIFY(!SymboliseLoaded("/nonexistent/libnothing.so", 0x10));
  }
};

// Supplies a main function that needs no display.
QTEST_GUILESS_MAIN(CrashReportTest)
#include "crash_report_test.moc"
