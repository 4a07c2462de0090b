// The Hue, Elgato set-up and Razer pairing wrappers against the stub engine, with slots dropped
// where a case needs an engine without a function, and without any engine at all.
#include <dlfcn.h>

#include <QtTest>
#include <memory>

#include "app/engine/native_lib.h"
#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

namespace {
using Bridge = NativeLib::HueBridgeCandidate;
}  // namespace

// Each private slot is a test case that Qt Test runs after init() has bound a fresh NativeLib to
// the stub engine. A case scripts the stub through answer_, calls a wrapper, then checks the
// returned value, the number of calls through count_, or the full call log through calls().
// Scripted answers separated by | are handed out one per record, so "0|1" gives 0 for the first
// bridge and 1 for the second. To act as an engine without some function, a case sets that slot to
// null in the table from tableForTests() before calling the wrapper.
class NativeLibPairingWifiTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each case; if a QVERIFY fails here, Qt Test skips the case, so the function
  // pointers are not used unset.
  void init() {
    // make_unique builds the new NativeLib before the old one is destroyed, so the stub library
    // can stay mapped between cases and keep its globals. The new table restores dropped slots,
    // and the reset below deals with the stub's own state.
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    void* l = lib_->library();
    reinterpret_cast<lumora_stub_reset_fn>(::dlsym(l, "lumora_stub_reset"))();
    answer_ = reinterpret_cast<lumora_stub_answer_fn>(::dlsym(l, "lumora_stub_answer"));
    count_ = reinterpret_cast<lumora_stub_count_fn>(::dlsym(l, "lumora_stub_count"));
    calls_ = reinterpret_cast<lumora_stub_calls_fn>(::dlsym(l, "lumora_stub_calls"));
  }

  void hueBridgesAreReadOneRecordAtATime() {
    answer_("lm_hue_pair_candidate_count", "2");
    answer_("lm_hue_pair_candidate_name", "Hue Bridge|Attic");
    answer_("lm_hue_pair_candidate_address", "192.168.1.20|192.168.1.21");
    answer_("lm_hue_pair_candidate_paired", "0|1");
    const QList<Bridge> expected{{QStringLiteral("Hue Bridge"), QStringLiteral("192.168.1.20"), false},
                                 {QStringLiteral("Attic"), QStringLiteral("192.168.1.21"), true}};
    QCOMPARE(lib_->huePairCandidates(), expected);
    // Every text that is read is followed by a release in the log. Removing ",lm_string_free"
    // leaves only the reads, whose order shows that record 0 is finished before record 1 is
    // started and that the count is asked for once.
    QCOMPARE(calls().remove(QStringLiteral(",lm_string_free")),
             QStringLiteral("lm_hue_pair_candidate_count,lm_hue_pair_candidate_name(0),"
                            "lm_hue_pair_candidate_address(0),lm_hue_pair_candidate_paired(0),"
                            "lm_hue_pair_candidate_name(1),lm_hue_pair_candidate_address(1),"
                            "lm_hue_pair_candidate_paired(1)"));
  }

  void withoutThePairedFlagBridgesReadAsNotPaired() {
    answer_("lm_hue_pair_candidate_count", "1");
    answer_("lm_hue_pair_candidate_name", "Hue Bridge");
    answer_("lm_hue_pair_candidate_address", "10.0.0.2");
    // The stub would answer 1, so the expected false can only come from the wrapper's default for
    // a missing slot.
    answer_("lm_hue_pair_candidate_paired", "1");
    lib_->tableForTests().lm_hue_pair_candidate_paired = nullptr;
    const QList<Bridge> expected{{QStringLiteral("Hue Bridge"), QStringLiteral("10.0.0.2"), false}};
    QCOMPARE(lib_->huePairCandidates(), expected);
  }

  // Each row names the one slot that the test of the same name, without _data, sets to null.
  void listsNeedTheirCountAndTextGetters_data() {
    QTest::addColumn<QString>("dropped");
    QTest::newRow("hue count") << "lm_hue_pair_candidate_count";
    QTest::newRow("hue name") << "lm_hue_pair_candidate_name";
    QTest::newRow("hue address") << "lm_hue_pair_candidate_address";
    QTest::newRow("razer count") << "lm_razer_pair_network_count";
    QTest::newRow("razer get") << "lm_razer_pair_network_get";
  }
  void listsNeedTheirCountAndTextGetters() {
    QFETCH(QString, dropped);
    answer_("lm_hue_pair_candidate_count", "1");
    answer_("lm_hue_pair_candidate_name", "Hue Bridge");
    answer_("lm_hue_pair_candidate_address", "10.0.0.2");
    answer_("lm_razer_pair_network_count", "2");
    answer_("lm_razer_pair_network_get", "Home|Office");
    auto& t = lib_->tableForTests();
    // Tells which of the two lists is broken. The other one must still work, so for "hue name" the
    // Hue list is empty while the Razer list, with its two networks, is not.
    const bool hue = dropped.startsWith(QStringLiteral("lm_hue"));
    if (dropped == QStringLiteral("lm_hue_pair_candidate_count")) t.lm_hue_pair_candidate_count = nullptr;
    if (dropped == QStringLiteral("lm_hue_pair_candidate_name")) t.lm_hue_pair_candidate_name = nullptr;
    if (dropped == QStringLiteral("lm_hue_pair_candidate_address")) {
      t.lm_hue_pair_candidate_address = nullptr;
    }
    if (dropped == QStringLiteral("lm_razer_pair_network_count")) t.lm_razer_pair_network_count = nullptr;
    if (dropped == QStringLiteral("lm_razer_pair_network_get")) t.lm_razer_pair_network_get = nullptr;
    QCOMPARE(lib_->huePairCandidates().isEmpty(), hue);
    QCOMPARE(lib_->razerPairNetworks().isEmpty(), !hue);
    // Nothing of the broken list is asked for.
    const char* count = hue ? "lm_hue_pair_candidate_count" : "lm_razer_pair_network_count";
    // When a name, address or get slot is missing, the count slot is still bound. Zero calls
    // therefore shows that the wrapper looks at all the slots it needs before it asks the engine
    // anything.
    QCOMPARE(count_(count), 0);
  }

  void razerNetworksKeepTheEngineOrder() {
    answer_("lm_razer_pair_network_count", "3");
    answer_("lm_razer_pair_network_get", "Home|Office|Café");
    QCOMPARE(lib_->razerPairNetworks(),
             (QStringList{QStringLiteral("Home"), QStringLiteral("Office"), QStringLiteral("Café")}));
    answer_("lm_razer_pair_network_count", "0");
    QVERIFY(lib_->razerPairNetworks().isEmpty());
    // The counter runs over both reads: three gets for the first list and none for the empty one.
    QCOMPARE(count_("lm_razer_pair_network_get"), 3);
  }

  // Passes a null QString and texts with outer spaces, a newline and a non-ASCII letter, and reads
  // from the call log what reached the engine.
  void emptyTextsGoAsEmptyStringsAndPasswordsUnchanged() {
    lib_->huePairBegin(QString());
    lib_->elgatoSetupProvision(QStringLiteral(" Home "), QString());
    lib_->razerPairProvision(QStringLiteral("Café"), QStringLiteral(" p@ss word\n"));
    const QString c = calls();
    // Accepts the call logged with empty parentheses, or as the bare name followed by the next
    // entry's comma.
    QVERIFY2(c.contains("lm_hue_pair_begin()") || c.contains("lm_hue_pair_begin,"), qPrintable(c));
    QVERIFY2(!c.contains("<null>"), qPrintable(c));
    // The log joins arguments with |, so nothing between | and the closing bracket is the empty
    // password, and the spaces around Home show that the name is not trimmed.
    QVERIFY2(c.contains("lm_elgato_setup_provision( Home |)"), qPrintable(c));
    QVERIFY2(c.contains("lm_razer_pair_provision(Café| p@ss word\n)"), qPrintable(c));
  }

  void textsReadTheEngineAndReleaseIt() {
    answer_("lm_hue_pair_message", "Press the round button on top of Hue Bridge.");
    answer_("lm_hue_pair_paired_name", "Hue Bridge");
    answer_("lm_elgato_setup_message", "Elgato Key Light Neo");
    answer_("lm_elgato_setup_ssid", "Elgato Key Light Neo A82F");
    answer_("lm_razer_pair_error", "Scan for your light first.");
    answer_("lm_razer_pair_found", "Razer Key Light Chroma");
    QCOMPARE(lib_->huePairMessage(), QStringLiteral("Press the round button on top of Hue Bridge."));
    QCOMPARE(lib_->huePairPairedName(), QStringLiteral("Hue Bridge"));
    QCOMPARE(lib_->elgatoSetupMessage(), QStringLiteral("Elgato Key Light Neo"));
    QCOMPARE(lib_->elgatoSetupSsid(), QStringLiteral("Elgato Key Light Neo A82F"));
    QCOMPARE(lib_->razerPairError(), QStringLiteral("Scan for your light first."));
    QCOMPARE(lib_->razerPairFound(), QStringLiteral("Razer Key Light Chroma"));
    // Six texts were read, so six releases are due; a lower count would be a leak and a higher one
    // a double release. The count starts from the reset in init().
    QCOMPARE(count_("lm_string_free"), 6);
  }

  void withoutAnEngineEverythingIsNeutral() {
    // The path does not exist, so the object has no library behind it. It is local to this case,
    // and lib_ stays bound to the stub.
    NativeLib none(std::vector<std::string>{"/nonexistent/libLumora.Native.so"});
    QVERIFY(!none.isLoaded());
    QVERIFY(none.huePairCandidates().isEmpty());
    QVERIFY(none.huePairMessage().isEmpty());
    QVERIFY(none.huePairPairedName().isEmpty());
    QVERIFY(none.elgatoSetupMessage().isEmpty());
    QVERIFY(none.elgatoSetupSsid().isEmpty());
    QVERIFY(none.razerPairError().isEmpty());
    QVERIFY(none.razerPairFound().isEmpty());
    QVERIFY(none.razerPairNetworks().isEmpty());
    // These calls return nothing to compare; the case passes if they come back without calling
    // through a null pointer.
    none.huePairBegin(QStringLiteral("10.0.0.2"));
    none.elgatoSetupProvision(QStringLiteral("Home"), QStringLiteral("secret"));
    none.razerPairProvision(QStringLiteral("Home"), QStringLiteral("secret"));
  }

 private:
  // Copies the stub's call log and frees the buffer with std::free, not lm_string_free, so reading
  // the log does not add a release to the counts that cases check.
  QString calls() {
    char* text = calls_();
    const QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }

  std::unique_ptr<NativeLib> lib_;
  // These three point into the library held by lib_, so init() looks them up again whenever it
  // replaces lib_.
  lumora_stub_answer_fn answer_ = nullptr;
  lumora_stub_count_fn count_ = nullptr;
  lumora_stub_calls_fn calls_ = nullptr;
};

// The .moc include after this line is needed because the Q_OBJECT class is defined in a .cpp;
// without it the meta-object code is not linked in.
QTEST_MAIN(NativeLibPairingWifiTest)
#include "native_lib_pairing_wifi_test.moc"
