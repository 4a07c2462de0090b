// The hot-key field's recorder over the real engine's settings (a settings file of the test's
// own), on an X server of the test's own (Xvfb) with real key input (xdotool): which keys it
// takes, stores, grabs and fires, which ones beep, and that cancelling leaves the old shortcut
// registered.
#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/platform/global_hot_key.h"
#include "app/settings/hot_key_recorder.h"
#include "testing/tray/x_session.h"

using namespace lumora::app;
using lumora::testing::XSession;

namespace {

constexpr int kWaitMs = 10000;
const QString kKey = QString::fromLatin1(GlobalHotKeyStore::kSettingKey);

XSession* g_session = nullptr;
std::string g_missing;

xcb_connection_t* connection() {
  return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Puts the keysym (with its upper case) on a free key of the test's X server, as a keyboard
// layout of its script would, unless a key already makes it.
bool mapKeysym(uint32_t keysym) {
  xcb_connection_t* c = connection();
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
      c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  if (map == nullptr) return false;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  const int per = map->keysyms_per_keycode;
  int free_key = -1;
  bool found = false;
  for (int k = 0; k < count && !found; ++k) {
    bool empty = true;
    for (int i = 0; i < per; ++i) {
      found = found || syms[k * per + i] == keysym;
      empty = empty && syms[k * per + i] == XCB_NO_SYMBOL;
    }
    if (empty && free_key < 0) free_key = setup->min_keycode + k;
  }
  free(map);
  if (found) return true;
  if (free_key < 0) return false;
  const xcb_keysym_t both[] = {keysym, xkb_keysym_to_upper(keysym)};
  xcb_generic_error_t* error = xcb_request_check(
      c, xcb_change_keyboard_mapping_checked(c, 1, xcb_keycode_t(free_key), 2, both));
  free(error);
  return error == nullptr;
}

// The portal's trigger ("CTRL+ALT+Armenian_ayb") as xdotool presses it ("ctrl+alt+Armenian_ayb").
std::string xdotoolKeys(const QString& trigger) {
  QStringList parts = trigger.split(QLatin1Char('+'));
  const QString key = parts.takeLast();
  for (QString& part : parts) part = part == u"LOGO" ? QStringLiteral("super") : part.toLower();
  parts << key;
  return parts.join(QLatin1Char('+')).toStdString();
}

}  // namespace

class HotKeyRecorderEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_missing.empty()) QSKIP(g_missing.c_str());
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
    QVERIFY(lib_->isLoaded());
  }
  void init() {
    lib_->setSettingString(kKey, QString::fromUtf8(HotKey::defaultKey().toJson()));
    manager_ = std::make_unique<X11HotKeyManager>();
    fired_ = 0;
    store_ = std::make_unique<GlobalHotKeyStore>(*lib_, *manager_, [this] { ++fired_; });
    store_->registerHotKey();
    recorder_ = std::make_unique<HotKeyRecorder>(store_.get(), manager_.get());
    beeps_ = 0;
    recorder_->beep = [this] { ++beeps_; };
  }
  void cleanup() {
    recorder_.reset();
    store_.reset();
    manager_.reset();
  }

  void controlAltKIsTaken() {
    QCOMPARE(manager_->count(), 1);
    recorder_->toggleRecording();
    QVERIFY(recorder_->recording());
    QCOMPARE(recorder_->spokenText(), QString("Recording. Type a shortcut."));
    QCOMPARE(recorder_->accessibleDescription(),
             QString("Recording. Type a shortcut. Press to record a new shortcut. Delete clears "
                     "it."));
    // The grabs are dropped so that the keys reach the window.
    QCOMPARE(manager_->count(), 0);
    recorder_->handleKey(Qt::Key_Control, Qt::ControlModifier);  // a modifier alone waits
    QVERIFY(recorder_->recording());
    QCOMPARE(recorder_->handleKey(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier),
             HotKeyRecorder::Outcome::taken);
    QCOMPARE(store_->hotKey(), std::optional(HotKey{107, QStringLiteral("k"), 0xC0000}));
    QCOMPARE(HotKey::fromJson(lib_->getSettingString(kKey, QString()).toUtf8()),
             std::optional(HotKey{107, QStringLiteral("k"), 0xC0000}));
    QVERIFY(!recorder_->recording());
    QCOMPARE(manager_->count(), 1);
    QCOMPARE(recorder_->displayText(), QString("Ctrl+Alt+K"));
    QCOMPARE(recorder_->spokenText(), QString("Control Alt K"));
    QCOMPARE(recorder_->accessibleDescription(),
             QString("Control Alt K. Press to record a new shortcut. Delete clears it."));
    QCOMPARE(beeps_, 0);
  }

  // Letters and digits of other layouts are stored by their keysym (the Unicode form, past 16
  // bits, for scripts without a legacy one), which the X11 grab and the portal's trigger name.
  void lettersAndDigitsOfAnyScriptAreTaken_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text");  // as Qt types it; empty where the key decides alone
    QTest::addColumn<int>("keysym");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Alt-Cyrillic ka")
        << 0x041A << int(Qt::AltModifier) << "\u043A" << 0x6CB << "\u043A"
        << "Alt+\u041A"
        << "ALT+Cyrillic_ka";
    QTest::newRow("Control-Super-Greek alpha")
        << 0x0391 << int(Qt::ControlModifier | Qt::MetaModifier) << "\u03B1" << 0x7E1 << "\u03B1"
        << "Ctrl+Super+\u0391"
        << "CTRL+LOGO+Greek_alpha";
    QTest::newRow("Control-Shift-7")
        << int(Qt::Key_7) << int(Qt::ControlModifier | Qt::ShiftModifier) << "" << 0x37 << "7"
        << "Ctrl+Shift+7"
        << "CTRL+SHIFT+7";
    QTest::newRow("Control-Alt-Armenian ayb")
        << 0x0531 << int(Qt::ControlModifier | Qt::AltModifier) << "\u0561" << 0x1000561 << "\u0561"
        << "Ctrl+Alt+\u0531"
        << "CTRL+ALT+Armenian_ayb";
    // Qt gives a digit of any script as Key_0 to Key_9; the text says which one.
    QTest::newRow("Alt-Devanagari three")
        << int(Qt::Key_3) << int(Qt::AltModifier) << "\u0969" << 0x1000969 << "\u0969"
        << "Alt+\u0969"
        << "ALT+U0969";
  }
  void lettersAndDigitsOfAnyScriptAreTaken() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(int, keysym);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, trigger);
    QVERIFY(mapKeysym(uint32_t(keysym)));
    recorder_->setRecording(true);
    QCOMPARE(recorder_->handleKey(key, Qt::KeyboardModifiers(modifiers), text),
             HotKeyRecorder::Outcome::taken);
    const std::optional<HotKey> stored = store_->hotKey();
    QVERIFY(stored.has_value());
    QCOMPARE(int(stored->keyCode), keysym);
    QCOMPARE(stored->character, std::optional(typed));
    QCOMPARE(HotKey::fromJson(lib_->getSettingString(kKey, QString()).toUtf8()), stored);
    QCOMPARE(recorder_->displayText(), shown);
    QCOMPARE(stored->portalTrigger(), trigger);
    QCOMPARE(beeps_, 0);
    // Grabbed, and fired by the combination's release.
    QVERIFY2(!manager_->refusal(), qPrintable(manager_->refusal().value_or(QString())));
    QCOMPARE(manager_->grabCount(), 1);
    QVERIFY(g_session->xdotool({"key", xdotoolKeys(trigger)}));
    QTRY_COMPARE_WITH_TIMEOUT(fired_, 1, kWaitMs);
  }

  void otherKeysBeepAndKeepRecording_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift-K") << int(Qt::Key_K) << int(Qt::ShiftModifier);
    QTest::newRow("a bare letter") << int(Qt::Key_K) << 0;
    QTest::newRow("Super-space") << int(Qt::Key_Space) << int(Qt::MetaModifier);
    QTest::newRow("Control-F1") << int(Qt::Key_F1) << int(Qt::ControlModifier);
    QTest::newRow("Super-comma") << int(Qt::Key_Comma) << int(Qt::MetaModifier);
  }
  void otherKeysBeepAndKeepRecording() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    recorder_->setRecording(true);
    QCOMPARE(recorder_->handleKey(key, Qt::KeyboardModifiers(modifiers)),
             HotKeyRecorder::Outcome::rejected);
    QCOMPARE(beeps_, 1);
    QVERIFY(recorder_->recording());
    QCOMPARE(store_->hotKey(), std::optional(HotKey::defaultKey()));
    QCOMPARE(manager_->count(), 0);
  }

  void deleteKeysClear_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Backspace") << int(Qt::Key_Backspace);
    QTest::newRow("Delete") << int(Qt::Key_Delete);
  }
  void deleteKeysClear() {
    QFETCH(int, key);
    recorder_->setRecording(true);
    QCOMPARE(recorder_->handleKey(key, {}), HotKeyRecorder::Outcome::cleared);
    QVERIFY(!store_->hotKey().has_value());
    QCOMPARE(lib_->getSettingString(kKey, QString()), QString("none"));
    QCOMPARE(manager_->count(), 0);
    QCOMPARE(recorder_->displayText(), QString("---"));
    QCOMPARE(recorder_->spokenText(), QString("None"));
    QVERIFY(!recorder_->recording());
  }

  void escapeKeepsTheOldShortcutRegistered() {
    recorder_->setRecording(true);
    QCOMPARE(manager_->count(), 0);
    QCOMPARE(recorder_->handleKey(Qt::Key_Escape, {}), HotKeyRecorder::Outcome::cancelled);
    QCOMPARE(store_->hotKey(), std::optional(HotKey::defaultKey()));
    QCOMPARE(manager_->count(), 1);
    QVERIFY(!recorder_->recording());
    // Keys outside recording are not the field's.
    QCOMPARE(recorder_->handleKey(Qt::Key_K, Qt::ControlModifier),
             HotKeyRecorder::Outcome::notRecording);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<X11HotKeyManager> manager_;
  std::unique_ptr<GlobalHotKeyStore> store_;
  std::unique_ptr<HotKeyRecorder> recorder_;
  int beeps_ = 0;
  int fired_ = 0;
};

int main(int argc, char** argv) {
  XSession session;
  for (const char* tool : {"Xvfb", "xdotool"}) {
    if (g_missing.empty() && XSession::which(tool).empty()) {
      g_missing = std::string(tool) + " is not installed (scripts/setup)";
    }
  }
  if (g_missing.empty() && !session.startServer()) g_missing = "Xvfb did not start";
  if (g_missing.empty()) qputenv("QT_QPA_PLATFORM", "xcb");
  g_session = &session;
  // The X server is the test's own, whatever session the test was started from.
  qunsetenv("WAYLAND_DISPLAY");
  QTemporaryDir folder;
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  int rc = 0;
  {
    QApplication app(argc, argv);
    HotKeyRecorderEngineTest test;
    rc = QTest::qExec(&test, argc, argv);
  }
  session.stop();
  return rc;
}

#include "hot_key_recorder_engine_test.moc"
