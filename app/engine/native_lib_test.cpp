// The binder and its wrappers against the stub engine: every answer the wrappers convert is
// scripted, and every engine call is recorded with its thread.
#include "app/engine/native_lib.h"

#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <thread>

#include "app/engine/native_dylib.h"
#include "testing/app_engine/stub_engine.h"
#include "testing/app_engine/stub_without.h"

using namespace lumora::app;

namespace {

// The stub's control functions, looked up in the library a binder opened.
struct Stub {
  // The handle must belong to a stub engine that is still open. dlsym gives null for a name the
  // library lacks, and nothing here checks for that, so calling such a member would crash.
  explicit Stub(void* library)
      : reset(reinterpret_cast<lumora_stub_reset_fn>(::dlsym(library, "lumora_stub_reset"))),
        answer(reinterpret_cast<lumora_stub_answer_fn>(::dlsym(library, "lumora_stub_answer"))),
        count(reinterpret_cast<lumora_stub_count_fn>(::dlsym(library, "lumora_stub_count"))),
        thread(reinterpret_cast<lumora_stub_thread_fn>(::dlsym(library, "lumora_stub_thread"))),
        callsFn(reinterpret_cast<lumora_stub_calls_fn>(::dlsym(library, "lumora_stub_calls"))) {}
  // The engine calls so far, in order and joined by commas. Some are recorded with their
  // arguments, as in lm_log_write(3|hotkey|cannot grab). The text belongs to the caller, so it is
  // copied into a QString before it is freed.
  QString calls() const {
    char* text = callsFn();
    QString out = QString::fromUtf8(text);
    std::free(text);
    return out;
  }
  lumora_stub_reset_fn reset;
  lumora_stub_answer_fn answer;
  lumora_stub_count_fn count;
  lumora_stub_thread_fn thread;
  // Returns text that the caller must free; calls() does that, so tests go through it.
  lumora_stub_calls_fn callsFn;
};

// The kernel's thread id, in the same form the stub records, so the two can be compared directly.
int64_t threadId() { return static_cast<int64_t>(::syscall(SYS_gettid)); }

// The functions the binder cannot do without, in the order it looks them up. Written out here
// rather than read from native.h's list, so that a change to that list shows.
const QStringList kRequired = {"lm_version",
                               "lm_string_free",
                               "lm_light_count",
                               "lm_light_get_string",
                               "lm_light_get_int",
                               "lm_light_get_double",
                               "lm_light_get_color",
                               "lm_light_set_int",
                               "lm_light_set_double",
                               "lm_light_set_color",
                               "lm_light_set_string",
                               "lm_light_tone_count",
                               "lm_light_tone_id",
                               "lm_light_tone_label",
                               "lm_light_tone_control",
                               "lm_light_tone_accurate",
                               "lm_light_select_tone",
                               "lm_set_change_callback",
                               "lm_set_lights_changed_callback",
                               "lm_start_discovery",
                               "lm_start_amaran",
                               "lm_start_neewer",
                               "lm_amaran_pair",
                               "lm_light_rename",
                               "lm_amaran_scan",
                               "lm_amaran_candidate_count",
                               "lm_amaran_candidate_id",
                               "lm_amaran_candidate_name",
                               "lm_amaran_candidate_rssi",
                               "lm_amaran_provision",
                               "lm_amaran_pairing_busy",
                               "lm_amaran_pairing_error",
                               "lm_amaran_set_pairing_callback",
                               "lm_screen_sync_begin",
                               "lm_screen_add",
                               "lm_screen_sync_end",
                               "lm_sidus_sign_in",
                               "lm_sidus_refresh",
                               "lm_sidus_sign_out",
                               "lm_sidus_is_signed_in",
                               "lm_sidus_email",
                               "lm_sidus_last_error",
                               "lm_sidus_last_message",
                               "lm_sidus_set_status_callback"};

}  // namespace

// Most tests script answers through stub_, call a wrapper on full_, then read back the values and
// the recorded calls. Opening the same library path again yields the same loaded object, so stub_
// also scripts and counts for further binders that a test makes on LUMORA_STUB_ENGINE. Binders on
// the other stub builds need a Stub of their own.
class NativeLibTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // The first binding that has the log functions publishes them for NativeLib::log.
    full_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    // Checked before the look-ups below, which need an open library.
    QVERIFY(full_->isLoaded());
    stub_ = std::make_unique<Stub>(full_->library());
  }
  // Runs before each test and each data row. It also drops the calls made while full_ was binding,
  // without which the exact comparisons of calls() would fail.
  void init() { stub_->reset(); }

  // The override comes first, then the two places relative to the program's folder, and last the
  // bare file name. That one has no slash, so dlopen looks for it along the system's library
  // search path.
  void candidatePathsKeepTheSearchOrder_data() {
    QTest::addColumn<std::optional<std::string>>("override");
    QTest::addColumn<std::optional<std::string>>("folder");
    QTest::addColumn<QStringList>("expected");
    // Qt Test requires the streamed value to have exactly the column's type, so an absent value is
    // a typed empty optional, not std::nullopt.
    const std::optional<std::string> none;
    QTest::newRow("override and folder")
        << std::optional<std::string>("/x/engine.so") << std::optional<std::string>("/opt/l/bin")
        << QStringList{"/x/engine.so", "/opt/l/bin/../lib/lumora/libLumora.Native.so",
                       "/opt/l/bin/../lib/libLumora.Native.so", "libLumora.Native.so"};
    QTest::newRow("folder only") << none << std::optional<std::string>("/usr/bin")
                                 << QStringList{"/usr/bin/../lib/lumora/libLumora.Native.so",
                                                "/usr/bin/../lib/libLumora.Native.so",
                                                "libLumora.Native.so"};
    // Only an absent override is left out of the list; one that is set but empty keeps its place
    // at the front.
    QTest::newRow("empty override kept")
        << std::optional<std::string>("") << none << QStringList{"", "libLumora.Native.so"};
    QTest::newRow("neither") << none << none << QStringList{"libLumora.Native.so"};
  }
  void candidatePathsKeepTheSearchOrder() {
    QFETCH(std::optional<std::string>, override);
    QFETCH(std::optional<std::string>, folder);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const auto& p : NativeDylib::candidatePaths(override, folder))
      got << QString::fromStdString(p);
    QCOMPARE(got, expected);
  }

  // The search over real folders laid out as an install and a build tree: the first place that
  // holds the engine is bound, whatever lies further down the list.
  void theFirstPlaceHoldingTheEngineIsBound_data() {
    // A stale override is set but its file is never created, so opening it fails and the search
    // moves on. The "nowhere" row ends at the bare file name, so it holds only on a machine where
    // the loader finds no engine of that name.
    QTest::addColumn<QString>("overrideKind");  // unset, stale (names no file) or present
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("buildTree");
    QTest::addColumn<QString>("bound");
    QTest::newRow("override over both") << "present" << true << true << "elsewhere/engine.so";
    QTest::newRow("private folder over build tree")
        << "unset" << true << true << "lib/lumora/libLumora.Native.so";
    QTest::newRow("private folder only")
        << "unset" << true << false << "lib/lumora/libLumora.Native.so";
    QTest::newRow("build tree only") << "unset" << false << true << "lib/libLumora.Native.so";
    QTest::newRow("stale override, then the private folder")
        << "stale" << true << false << "lib/lumora/libLumora.Native.so";
    QTest::newRow("nowhere") << "unset" << false << false << "";
  }
  void theFirstPlaceHoldingTheEngineIsBound() {
    QFETCH(QString, overrideKind);
    QFETCH(bool, installed);
    QFETCH(bool, buildTree);
    QFETCH(QString, bound);
    QTemporaryDir dir;
    // bin stays empty but has to exist: the candidates run through bin/../lib, and the system
    // cannot resolve the ".." of a missing folder.
    for (const char* folder : {"bin", "lib/lumora", "elsewhere"}) {
      QVERIFY(QDir(dir.path()).mkpath(folder));
    }
    // Copies of one library under names of their own: each path opens an object of its own.
    QStringList placed;
    // Only "present" puts the file in place, while "stale" and "present" both pass its path to the
    // search below.
    if (overrideKind == "present") placed << "elsewhere/engine.so";
    if (installed) placed << "lib/lumora/libLumora.Native.so";
    if (buildTree) placed << "lib/libLumora.Native.so";
    for (const QString& relative : placed) {
      QVERIFY(QFile::copy(LUMORA_STUB_ENGINE, dir.filePath(relative)));
    }
    std::optional<std::string> overridePath;
    if (overrideKind != "unset") overridePath = dir.filePath("elsewhere/engine.so").toStdString();

    NativeLib lib(NativeDylib::candidatePaths(overridePath, dir.filePath("bin").toStdString()));
    if (bound.isEmpty()) {
      QVERIFY(!lib.isLoaded());
      // The paths are reported as they were tried, with "/bin/../" left in, so the expected text
      // must not tidy them up.
      QCOMPARE(lib.statusText(), "native: libLumora.Native.so not found (tried: " + dir.path() +
                                     "/bin/../lib/lumora/libLumora.Native.so, " + dir.path() +
                                     "/bin/../lib/libLumora.Native.so, libLumora.Native.so)");
      return;
    }
    QVERIFY2(lib.isLoaded(), qPrintable(lib.statusText()));
    // RTLD_NOLOAD returns a handle only if the file is already loaded, so this look-up cannot
    // itself make the test pass. The loader recognises the same file under another spelling, so
    // lib/lumora/... matches what was opened as bin/../lib/lumora/...
    void* expected = ::dlopen(dir.filePath(bound).toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(expected != nullptr);
    QCOMPARE(lib.library(), expected);
    ::dlclose(expected);  // drops only the reference that the look-up took
  }

  // The tried paths are joined with a comma and a space; an empty list still gives the full
  // sentence, with nothing after "tried: ".
  void notFoundListsEveryTriedPath_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("status");
    QTest::newRow("none") << QStringList{} << "native: libLumora.Native.so not found (tried: )";
    QTest::newRow("two") << QStringList{"/nonexistent/a.so", "/nonexistent/b.so"}
                         << "native: libLumora.Native.so not found (tried: /nonexistent/a.so, "
                            "/nonexistent/b.so)";
  }
  void notFoundListsEveryTriedPath() {
    QFETCH(QStringList, paths);
    QFETCH(QString, status);
    std::vector<std::string> candidates;
    for (const auto& p : paths) candidates.push_back(p.toStdString());
    NativeLib lib(candidates);
    QVERIFY(!lib.isLoaded());
    QCOMPARE(lib.statusText(), status);
    // No library was opened, so there is no handle. A library that opens but lacks a required
    // function is different: its handle stays available.
    QVERIFY(lib.library() == nullptr);
  }

  // A file that exists but is no library counts like a missing one: dlopen fails and the next
  // candidate is tried. That candidate is the library full_ holds, hence the equal handles.
  void anUnopenableOverrideIsPassedOver() {
    QTemporaryDir dir;
    const QString junk = dir.filePath("not-a-library.so");
    QFile f(junk);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not an ELF file");
    f.close();
    NativeLib lib({junk.toStdString(), LUMORA_STUB_ENGINE});
    QVERIFY(lib.isLoaded());
    QCOMPARE(lib.library(), full_->library());
  }

  // A candidate that cannot be opened is skipped, but one that opens and lacks a required function
  // ends the search, even though the next candidate is complete. The binder then keeps the handle,
  // names the missing function and leaves its table empty.
  void aMissingRequiredNameStopsTheSearch() {
    // A copy under a name of its own shows whether the later candidate was opened at all.
    QTemporaryDir dir;
    const QString later = dir.filePath("later.so");
    QVERIFY(QFile::copy(LUMORA_STUB_ENGINE, later));
    NativeLib lib({LUMORA_STUB_ENGINE_MISSING_ONE, later.toStdString()});
    QVERIFY(!lib.isLoaded());
    QCOMPARE(lib.statusText(), QString("native: expected symbols missing in dylib"));
    QCOMPARE(lib.missingFunction(), QString(LUMORA_STUB_DROPPED));
    QVERIFY(lib.library() != nullptr);
    // lm_version is first in the look-up order and the library does export it, as checked below.
    // Its null entry shows that a failed binding leaves no partly filled table.
    QVERIFY(lib.table().lm_version == nullptr);
    QVERIFY(lib.table().lm_light_count == nullptr);
    // With RTLD_NOLOAD a null result means the file was never loaded, so the search did not reach
    // the second candidate.
    QVERIFY(::dlopen(later.toUtf8().constData(), RTLD_NOW | RTLD_NOLOAD) == nullptr);
    // The library does lack the name it was built without.
    QVERIFY(::dlsym(lib.library(), LUMORA_STUB_DROPPED) == nullptr);
    QVERIFY(::dlsym(lib.library(), "lm_version") != nullptr);
    // Nothing reached the engine: not even its version.
    QCOMPARE(Stub(lib.library()).count("lm_version"), 0);
    // Wrappers stay callable on an unbound binder: a query gives an empty list and an action does
    // nothing, and the counts below show that neither entered the library.
    QVERIFY(lib.amaranCandidates().isEmpty());
    lib.amaranProvision("A4C138000002", "Desk");
    QCOMPARE(Stub(lib.library()).count("lm_amaran_candidate_count"), 0);
    QCOMPARE(Stub(lib.library()).count("lm_amaran_provision"), 0);
  }

  // The order matters because the binder reports the function it found missing: if several are
  // absent, the order decides which name is shown.
  void theRequiredFunctionsAreLookedUpInTheirOrder() {
    QStringList listed;
// LM_REQUIRED_FUNCTIONS applies the macro it is given to each of its names, so this one turns the
// list into strings in list order.
#define LM_LISTED(name) listed << QStringLiteral(#name);
    LM_REQUIRED_FUNCTIONS(LM_LISTED)
#undef LM_LISTED
    QCOMPARE(listed, kRequired);
  }

  // Each row needs a stub engine built without that one function. A name added here without such a
  // build fails at the check for an empty path.
  void aLibraryWithoutOneRequiredFunctionStaysUnbound_data() {
    QTest::addColumn<QString>("name");
    for (const char* name :
         {"lm_start_neewer", "lm_screen_sync_begin", "lm_screen_add", "lm_screen_sync_end"}) {
      QTest::newRow(name) << QString(name);
    }
  }
  void aLibraryWithoutOneRequiredFunctionStaysUnbound() {
    QFETCH(QString, name);
    const std::string path = lumora::testing::StubEngineWithout(name.toStdString());
    QVERIFY2(!path.empty(), qPrintable("no stub engine is built without " + name));
    NativeLib lib({path});
    QVERIFY(lib.library() != nullptr);
    // The build lacks that one function and has every other required one, so the binder named
    // the one it found missing.
    QVERIFY(::dlsym(lib.library(), name.toUtf8().constData()) == nullptr);
    // If a second required function were absent too, missingFunction() could name that one
    // instead, so the build itself is checked first.
    for (const QString& other : kRequired) {
      if (other != name)
        QVERIFY2(::dlsym(lib.library(), other.toUtf8().constData()), qPrintable(other));
    }
    QVERIFY(!lib.isLoaded());
    QCOMPARE(lib.statusText(), QString("native: expected symbols missing in dylib"));
    QCOMPARE(lib.missingFunction(), name);
    // The four entries cover different places: the first required function, one that comes before
    // all the dropped names, one near the end of the list, and an optional one. None may survive a
    // failed binding.
    QVERIFY(lib.table().lm_version == nullptr);
    QVERIFY(lib.table().lm_start_amaran == nullptr);
    QVERIFY(lib.table().lm_screen_sync_end == nullptr);
    QVERIFY(lib.table().lm_setting_get_int == nullptr);
    // With no setting function in the table, the caller's fallback comes back, here 7.
    QCOMPARE(lib.getSettingInt(NativeLib::SettingKey::theme, 7), 7);
    // Binding checks that all names are there before it calls any function, so even lm_version has
    // not run.
    QCOMPARE(Stub(lib.library()).calls(), QString());
  }

  // An engine with only the required functions still counts as loaded. Each wrapper of an optional
  // function must then check its own pointer and give a neutral result: the caller's fallback, an
  // empty value, false, or -1 for a model.
  void requiredOnlyBindsWithNeutralOptionals() {
    NativeLib lib({LUMORA_STUB_ENGINE_REQUIRED});
    QVERIFY(lib.isLoaded());
    QVERIFY(lib.missingFunction().isEmpty());
    QVERIFY(lib.table().lm_setting_get_int == nullptr);
    QCOMPARE(lib.getSettingInt(NativeLib::SettingKey::theme, 7), 7);
    QCOMPARE(lib.getSettingBool(NativeLib::SettingKey::keepLightsConnected, true), true);
    QCOMPARE(lib.getSettingString("mac.hotkey.toggleAllLights", "fallback"), QString("fallback"));
    QVERIFY(lib.savedConnections().isEmpty());
    QVERIFY(lib.haPairCandidates().isEmpty());
    QVERIFY(lib.godoxCandidates().isEmpty());
    QVERIFY(lib.godoxModels().isEmpty());
    QCOMPARE(lib.godoxModelOf("godox-A"), -1);
    QVERIFY(!lib.godoxOwnsLight("godox-A"));
    // The exception among the yes-or-no answers: without a matcher a search hides no model, so the
    // answer is true rather than false.
    QVERIFY(lib.godoxModelMatches(0, "ml60"));  // no matcher: every model matches
    QVERIFY(lib.godoxPairingError().isEmpty());
    QVERIFY(lib.navLayout("mac.nav.order", {}).isEmpty());
    // A decision with every field at its default, even though the changes were asked for.
    QCOMPARE(lib.navDropDecide("a", CoreNavZone::onRow, "b", CoreNavBand::middle, true),
             CoreNavDecision{});
    QVERIFY(!lib.navDropPerform("a", CoreNavZone::onRow, "b", CoreNavBand::middle));
    QVERIFY(lib.groupName("g").isEmpty());
    QVERIFY(!lib.appVersion());
    QVERIFY(!lib.helpURL());
    QVERIFY(!lib.commitTypedValue("5", true, NativeLib::TypedSide::asTyped));
    QVERIFY(!lib.supportsIcons());
    QVERIFY(lib.iconAsset(3).isEmpty());
    // This build is a library of its own with its own record, which init() does not reset. The
    // exact comparison below therefore relies on no earlier test here having bound it.
    Stub required(lib.library());
    // Only the required names the binding reads itself were called.
    QCOMPARE(required.calls(), QString("lm_version,lm_light_count"));
  }

  // A null version shows as "?", so the status line keeps its shape: "native OK — ?; 0 lights".
  void theStatusCarriesVersionAndLightCount_data() {
    QTest::addColumn<QString>("version");  // empty: the engine answers null
    QTest::addColumn<QString>("lights");
    QTest::addColumn<QString>("status");
    QTest::newRow("null version") << ""
                                  << "0" << QString("native OK — ?; 0 lights");
    QTest::newRow("version and lights") << "2.1.0"
                                        << "3" << QString("native OK — 2.1.0; 3 lights");
  }
  void theStatusCarriesVersionAndLightCount() {
    QFETCH(QString, version);
    QFETCH(QString, lights);
    QFETCH(QString, status);
    // An empty column means that nothing is scripted, and the stub then answers null for this text
    // function.
    if (!version.isEmpty()) stub_->answer("lm_version", version.toUtf8().constData());
    stub_->answer("lm_light_count", lights.toUtf8().constData());
    // The constructor reads the version and the light count, so both answers have to be scripted
    // before this line.
    NativeLib lib({LUMORA_STUB_ENGINE});
    QCOMPARE(lib.version(), version.isEmpty() ? QString("?") : version);
    QCOMPARE(lib.statusText(), status);
  }

  // Two calls return one object, and the engine is asked for its version and light count once. The
  // counts start at the reset in init(), so this must be the first use of shared() in the process;
  // an earlier one would leave them at 0.
  void theSharedBinderBindsOnce() {
    // Has to be set before the first shared() call, since that is when the binder picks its
    // library.
    qputenv("LUMORA_NATIVE_DYLIB", LUMORA_STUB_ENGINE);
    NativeLib& first = NativeLib::shared();
    NativeLib& second = NativeLib::shared();
    QCOMPARE(&first, &second);
    QVERIFY(first.isLoaded());
    QCOMPARE(stub_->count("lm_version"), 1);
    QCOMPARE(stub_->count("lm_light_count"), 1);
  }

  // The wrapper does not move the call to the main thread. It writes a log line with level 2 that
  // names the wrapper, then calls the engine on the thread it was called from.
  void aCallOffTheMainThreadIsLoggedAndMadeThere() {
    stub_->answer("lm_light_tone_count", "1");
    int64_t worker = 0;
    std::thread([&] {
      worker = threadId();
      full_->tones(4);
    }).join();
    QCOMPARE(stub_->thread("lm_light_tone_count", 0), worker);
    QVERIFY(stub_->calls().contains("lm_log_write(2|app|tones was called off the main thread)"));
    // Clears the worker's record, so that index 0 below is the call from the main thread. The
    // scripted tone count goes too, but the count function is still called and recorded.
    stub_->reset();
    full_->tones(4);
    QCOMPARE(stub_->thread("lm_light_tone_count", 0), threadId());
    QVERIFY(!stub_->calls().contains("lm_log_write"));
  }

  // The count is read once, then id, label, control and accuracy for each index. Only the id is
  // scripted, so only it is followed by lm_string_free; the label is null, becomes an empty text
  // and has nothing to free.
  void tonesReadEachIndexInFieldOrder() {
    stub_->answer("lm_light_tone_count", "2");
    stub_->answer("lm_light_tone_id", "t");
    stub_->answer("lm_light_tone_control", "5");  // no such control: temperature
    const QList<ToneOption> tones = full_->tones(1);
    QCOMPARE(tones.size(), 2);
    QCOMPARE(tones[0], (ToneOption{"t", "", ToneControl::temperature, false}));
    const QString one =
        "lm_light_tone_id,lm_string_free,lm_light_tone_label,"
        "lm_light_tone_control,lm_light_tone_accurate";
    QCOMPARE(stub_->calls(), "lm_light_tone_count," + one + "," + one);
  }

  // 0, 1 and 2 map to their controls. A number outside that range, such as -1 here or 5 in the
  // test above, falls back to temperature.
  void controlNumbersMapToControls_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<int>("control");
    QTest::newRow("0") << "0" << int(ToneControl::temperature);
    QTest::newRow("1") << "1" << int(ToneControl::hue);
    QTest::newRow("2") << "2" << int(ToneControl::rgbw);
    QTest::newRow("-1") << "-1" << int(ToneControl::temperature);
  }
  void controlNumbersMapToControls() {
    QFETCH(QString, raw);
    QFETCH(int, control);
    stub_->answer("lm_light_tone_count", "1");
    stub_->answer("lm_light_tone_control", raw.toUtf8().constData());
    stub_->answer("lm_light_tone_accurate", "1");
    const auto tones = full_->tones(0);
    QCOMPARE(int(tones.at(0).control), control);
    QVERIFY(tones.at(0).colourAccurate);
  }

  // The fallback is for an engine without the setting function. Once the function exists, its null
  // means an empty setting, and passing "fallback" does not change that.
  void aNullSettingStringIsEmptyNotTheFallback() {
    QCOMPARE(full_->getSettingString("k", "fallback"), QString());
    stub_->answer("lm_setting_get_string", "stored");
    QCOMPARE(full_->getSettingString("k", "fallback"), QString("stored"));
  }

  // A count of -3 is treated like 0. The record must hold the layout call alone, so no row getter
  // runs with an index that does not exist.
  void navLayoutWithNoRowsCallsNoGetters_data() {
    QTest::addColumn<QString>("count");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-3";
  }
  void navLayoutWithNoRowsCallsNoGetters() {
    QFETCH(QString, count);
    stub_->answer("lm_nav_layout", count.toUtf8().constData());
    QVERIFY(full_->navLayout("mac.nav.order", {"g1"}).isEmpty());
    QCOMPARE(stub_->calls(), QString("lm_nav_layout"));
  }

  // An unknown kind becomes looseLight, and 4 is a real kind that must get through unchanged. The
  // id is not scripted, so it arrives as null: the row stays in the list with an empty id, and the
  // size stays 2.
  void navRowsKeepNullIdsAndUnknownKinds_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("expected");
    QTest::newRow("-1") << "-1" << int(CoreNavRowKind::looseLight);
    QTest::newRow("7") << "7" << int(CoreNavRowKind::looseLight);
    QTest::newRow("4") << "4" << int(CoreNavRowKind::collapsedFolder);
  }
  void navRowsKeepNullIdsAndUnknownKinds() {
    QFETCH(QString, kind);
    QFETCH(int, expected);
    stub_->answer("lm_nav_layout", "2");
    stub_->answer("lm_nav_row_kind", kind.toUtf8().constData());
    const auto rows = full_->navLayout("mac.nav.order", {});
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1].id, QString());
    QCOMPARE(int(rows[1].kind), expected);
  }

  // One integer is read in either case, for markBelow. The second, for the changes, is read only
  // on request, which makes 1 call or 2.
  void navDropDecideAsksForChangesOnlyWhenAsked_data() {
    QTest::addColumn<bool>("withChanges");
    QTest::addColumn<int>("intCalls");
    QTest::newRow("without") << false << 1;
    QTest::newRow("with") << true << 2;
  }
  void navDropDecideAsksForChangesOnlyWhenAsked() {
    QFETCH(bool, withChanges);
    QFETCH(int, intCalls);
    // The stub gives one answer per function, whatever the arguments. Highlight and landing
    // therefore both read "row", and both integers read 1; without the request, changes must still
    // be false.
    stub_->answer("lm_nav_drop_decide", "6");  // no such hint
    stub_->answer("lm_nav_drop_int", "1");
    stub_->answer("lm_nav_drop_string", "row");
    const CoreNavDecision d =
        full_->navDropDecide("a", CoreNavZone::besideRow, "b", CoreNavBand::below, withChanges);
    QCOMPARE(d.hint, CoreNavHint::none);
    QCOMPARE(d.highlight, QString("row"));
    QCOMPARE(d.landing, QString("row"));
    QVERIFY(d.markBelow);
    QCOMPARE(d.changes, withChanges);
    QCOMPARE(stub_->count("lm_nav_drop_int"), intCalls);
  }

  // Two outcomes must stay apart: a null answer gives an empty optional, meaning nothing was
  // applied, while an empty text gives an optional that holds an empty string.
  void navDropPerformTellsEmptyFromNothing() {
    QVERIFY(!full_->navDropPerform("a", CoreNavZone::onRow, "b", CoreNavBand::middle));
    stub_->answer("lm_nav_drop_perform", "");
    const auto applied = full_->navDropPerform("a", CoreNavZone::onRow, "b", CoreNavBand::middle);
    QVERIFY(applied);
    QCOMPARE(*applied, QString());
  }

  // Text that does not read as a link gives no value at all, so a caller never receives an invalid
  // QUrl.
  void linksReadAsUrlsOrNothing_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("url");  // empty: absent
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("not a link") << "not a link"
                                << "";
    QTest::newRow("link") << "https://example.com/help?a=1"
                          << "https://example.com/help?a=1";
  }
  void linksReadAsUrlsOrNothing() {
    QFETCH(QString, answer);
    QFETCH(QString, url);
    stub_->answer("lm_link_help", answer.toUtf8().constData());
    stub_->answer("lm_ha_token_page", answer.toUtf8().constData());
    // Both functions carry the same scripted answer, so one loop checks that the two wrappers
    // convert links by the same rule.
    for (const auto& got : {full_->helpURL(), full_->haTokenPage("http://ha.local")}) {
      QCOMPARE(got.has_value(), !url.isEmpty());
      if (got) QCOMPARE(got->toString(), url);
    }
  }

  // Only the title is scripted, so lm_string_free appears once, right after it. The null id and
  // detail become empty texts and do not remove the entry.
  void savedConnectionsCountFirstThenFieldsInOrder() {
    stub_->answer("lm_connection_count", "1");
    stub_->answer("lm_connection_title", "Home Assistant");
    const auto list = full_->savedConnections();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0], (NativeLib::SavedConnection{"", "Home Assistant", ""}));
    QCOMPARE(stub_->calls(),
             QString("lm_connection_count,lm_connection_id,lm_connection_title,lm_string_free,"
                     "lm_connection_detail"));
  }

  // The stub answers the same for each index, so the values cannot show which index was asked for.
  // The recorded arguments do: (0) for the first candidate and (1) for the second.
  void amaranCandidatesReadEachIndexInOrder() {
    stub_->answer("lm_amaran_candidate_count", "2");
    stub_->answer("lm_amaran_candidate_id", "A4C138000002");
    stub_->answer("lm_amaran_candidate_name", "amaran Verge");
    stub_->answer("lm_amaran_candidate_rssi", "-71");
    const auto list = full_->amaranCandidates();
    QCOMPARE(list.size(), 2);
    for (const auto& c : list) {
      QCOMPARE(c.deviceId, QString("A4C138000002"));
      QCOMPARE(c.name, QString("amaran Verge"));
      QCOMPARE(c.rssi, -71);
    }
    QCOMPARE(stub_->calls(),
             QString("lm_amaran_candidate_count,"
                     "lm_amaran_candidate_id(0),lm_string_free,lm_amaran_candidate_name(0),"
                     "lm_string_free,lm_amaran_candidate_rssi(0),"
                     "lm_amaran_candidate_id(1),lm_string_free,lm_amaran_candidate_name(1),"
                     "lm_string_free,lm_amaran_candidate_rssi(1)"));
  }

  // Unscripted, the count is 0 and the list is empty. With a count of 1 and nothing else scripted,
  // the candidate is kept with empty texts and an rssi of 0.
  void amaranCandidatesWithNoneListedOrNullTexts() {
    QVERIFY(full_->amaranCandidates().isEmpty());
    stub_->answer("lm_amaran_candidate_count", "1");
    const auto list = full_->amaranCandidates();
    QCOMPARE(list.size(), 1);
    QCOMPARE(list[0].deviceId, QString());
    QCOMPARE(list[0].name, QString());
    QCOMPARE(list[0].rssi, 0);
  }

  // The record separates arguments with "|". A null name still goes in as the second argument, as
  // an empty text, which is why the last call ends in "|)".
  void amaranProvisionPassesBothTextsAsUtf8() {
    full_->amaranProvision("A4C138000002", QString::fromUtf8("Küche"));
    full_->amaranProvision("A4C138000001", QString());
    QCOMPARE(stub_->calls(), QString::fromUtf8("lm_amaran_provision(A4C138000002|Küche),"
                                               "lm_amaran_provision(A4C138000001|)"));
  }

  // The model number is taken from the engine's own answer for that candidate, not from its
  // position: both entries carry 7, though their indexes are 0 and 1.
  void godoxCandidatesAreReadByIndexWithTheirDetectedModel() {
    stub_->answer("lm_godox_candidate_count", "2");
    stub_->answer("lm_godox_candidate_id", "A4:C1:38:5A:3C:11");
    stub_->answer("lm_godox_candidate_name", "GD_LED");
    stub_->answer("lm_godox_candidate_rssi", "-47");
    stub_->answer("lm_godox_candidate_model", "7");
    const auto list = full_->godoxCandidates();
    QCOMPARE(list.size(), 2);
    for (const GodoxCandidate& c : list) {
      QCOMPARE(c.deviceId, QString("A4:C1:38:5A:3C:11"));
      QCOMPARE(c.name, QString("GD_LED"));
      QCOMPARE(c.rssi, -47);
      QCOMPARE(c.model, 7);
    }
  }

  // The entry at count - 1 is the "other" one, whatever its name. Three entries give false, false,
  // true; a single entry is itself the last; with none the list is empty.
  void godoxModelsMarkOnlyTheLastEntryAsOther_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QList<bool>>("other");
    QTest::newRow("one entry") << "1" << QList<bool>{true};
    QTest::newRow("three entries") << "3" << QList<bool>{false, false, true};
    QTest::newRow("none") << "0" << QList<bool>{};
  }
  void godoxModelsMarkOnlyTheLastEntryAsOther() {
    QFETCH(QString, count);
    QFETCH(QList<bool>, other);
    stub_->answer("lm_godox_model_count", count.toUtf8().constData());
    stub_->answer("lm_godox_model_name", "C30R");
    stub_->answer("lm_godox_model_summary", "1800\u201310000K, full colour");
    const auto list = full_->godoxModels();
    QCOMPARE(list.size(), other.size());
    for (int i = 0; i < list.size(); ++i) {
      // The first field is the entry's index in the engine's list, so it must equal i.
      QCOMPARE(list[i], (GodoxModel{i, "C30R", QString::fromUtf8("1800\u201310000K, full colour"),
                                    other[i]}));
    }
  }

  // For the two actions only the number of calls is checked. The questions turn engine answers
  // into a bool, a number and a text.
  void godoxActionsPassTheirArgumentsAndQuestionsConvertTheAnswers() {
    stub_->answer("lm_godox_owns_light", "1");
    stub_->answer("lm_godox_model_of", "12");
    stub_->answer("lm_godox_pairing_error", "Couldn't connect to the light.");
    full_->godoxProvision("dev", "Key", -1);
    full_->godoxChangeModel("godox-A", 3);
    QVERIFY(full_->godoxOwnsLight("godox-A"));
    QCOMPARE(full_->godoxModelOf("godox-A"), 12);
    QCOMPARE(full_->godoxPairingError(), QString("Couldn't connect to the light."));
    QCOMPARE(stub_->count("lm_godox_provision"), 1);
    QCOMPARE(stub_->count("lm_godox_change_model"), 1);
    // Without a matcher the wrapper says true, so 0 is tried first to prove that the engine's
    // answer is used. Scripting the same function again replaces the earlier answer.
    stub_->answer("lm_godox_model_matches", "0");
    QVERIFY(!full_->godoxModelMatches(2, "ml60"));
    stub_->answer("lm_godox_model_matches", "1");
    QVERIFY(full_->godoxModelMatches(2, "ml60"));
  }

  // The second library opens but stays unbound for want of a required function. Its handle is
  // still there, so its own record can show that the sign-in never reached it.
  void sidusSignInReachesTheEngineOnlyWhenLoaded() {
    full_->sidusSignIn("ada@example.com", "pw", 1);
    QCOMPARE(stub_->count("lm_sidus_sign_in"), 1);
    NativeLib missing({LUMORA_STUB_ENGINE_MISSING_ONE});
    QVERIFY(!missing.isLoaded());
    missing.sidusSignIn("ada@example.com", "pw", 1);
    QCOMPARE(Stub(missing.library()).count("lm_sidus_sign_in"), 0);
  }

  // log() is static and takes no binder: it uses the log functions published when full_ was bound
  // in initTestCase. The error level reaches the engine as 3, ahead of the category and the
  // message.
  void logWritesGoThroughTheProcessPointer() {
    NativeLib::log(NativeLib::LogLevel::error, "hotkey", "cannot grab");
    QCOMPARE(stub_->calls(), QString("lm_log_write(3|hotkey|cannot grab)"));
  }

 private:
  // Declared before stub_, so it is destroyed after it. Stub holds plain function pointers into
  // this binder's library and does not keep the library open itself.
  std::unique_ptr<NativeLib> full_;
  std::unique_ptr<Stub> stub_;
};

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(NativeLibTest)
#include "native_lib_test.moc"
