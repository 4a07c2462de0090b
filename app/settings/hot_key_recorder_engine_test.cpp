// The hot-key field's recorder over the real engine's settings (a settings file of the test's
// own), offscreen: which keys it takes, stores and registers, which ones beep, and that
// cancelling leaves the old shortcut registered.
#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/platform/global_hot_key.h"
#include "app/settings/hot_key_recorder.h"

using namespace lumora::app;

namespace {
const QString kKey = QString::fromLatin1(GlobalHotKeyStore::kSettingKey);
}

class HotKeyRecorderEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
    QVERIFY(lib_->isLoaded());
  }
  void init() {
    lib_->setSettingString(kKey, QString::fromUtf8(HotKey::defaultKey().toJson()));
    manager_ = std::make_unique<X11HotKeyManager>();
    store_ = std::make_unique<GlobalHotKeyStore>(*lib_, *manager_, [] {});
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

  // Letters of other layouts are stored by their keysym, which the X11 grab and the portal's
  // trigger name.
  void lettersAndDigitsOfAnyScriptAreTaken_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("keysym");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("Alt-Cyrillic ka") << 0x041A << int(Qt::AltModifier) << 0x6CB << "\u043A"
                                     << "Alt+\u041A"
                                     << "ALT+Cyrillic_ka";
    QTest::newRow("Control-Super-Greek alpha")
        << 0x0391 << int(Qt::ControlModifier | Qt::MetaModifier) << 0x7E1 << "\u03B1"
        << "Ctrl+Super+\u0391"
        << "CTRL+LOGO+Greek_alpha";
    QTest::newRow("Control-Shift-7")
        << int(Qt::Key_7) << int(Qt::ControlModifier | Qt::ShiftModifier) << 0x37 << "7"
        << "Ctrl+Shift+7"
        << "CTRL+SHIFT+7";
  }
  void lettersAndDigitsOfAnyScriptAreTaken() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, keysym);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(QString, trigger);
    recorder_->setRecording(true);
    QCOMPARE(recorder_->handleKey(key, Qt::KeyboardModifiers(modifiers)),
             HotKeyRecorder::Outcome::taken);
    const std::optional<HotKey> stored = store_->hotKey();
    QVERIFY(stored.has_value());
    QCOMPARE(int(stored->keyCode), keysym);
    QCOMPARE(stored->character, std::optional(typed));
    QCOMPARE(recorder_->displayText(), shown);
    QCOMPARE(stored->portalTrigger(), trigger);
    QCOMPARE(beeps_, 0);
  }

  void otherKeysBeepAndKeepRecording_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Shift-K") << int(Qt::Key_K) << int(Qt::ShiftModifier);
    QTest::newRow("a bare letter") << int(Qt::Key_K) << 0;
    QTest::newRow("Super-space") << int(Qt::Key_Space) << int(Qt::MetaModifier);
    QTest::newRow("Control-F1") << int(Qt::Key_F1) << int(Qt::ControlModifier);
    QTest::newRow("Super-comma") << int(Qt::Key_Comma) << int(Qt::MetaModifier);
    // A letter whose keysym does not fit a key code.
    QTest::newRow("Alt-Komi de") << 0x0500 << int(Qt::AltModifier);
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
};

int main(int argc, char** argv) {
  QTemporaryDir folder;
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  QApplication app(argc, argv);
  HotKeyRecorderEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hot_key_recorder_engine_test.moc"
