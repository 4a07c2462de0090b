// The hot-key field's recorder over the real engine's settings (a settings file of the test's
// own), on the offscreen platform: which keys it takes and stores, which ones beep, and what it
// leaves registered (cancelling keeps the old shortcut). Grabbing and firing the keys on an X
// server is app_hot_key_grab_engine_test's.
#include <QGuiApplication>
#include <QList>
#include <QTemporaryDir>
#include <QtTest>

#include "app/engine/native_lib.h"
#include "app/platform/global_hot_key.h"
#include "app/settings/hot_key_recorder.h"

using namespace lumora::app;

namespace {

const QString kKey = QString::fromLatin1(GlobalHotKeyStore::kSettingKey);

// The registrations as the recorder leaves them.
class Registrations : public GlobalHotKeyManager {
 public:
  void add(const HotKey& key, std::function<void()>) override { keys << key; }
  void removeAllHotKeys() override { keys.clear(); }
  int count() const override { return int(keys.size()); }
  bool unavailable() const override { return false; }
  QList<HotKey> keys;
};

}  // namespace

class HotKeyRecorderEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_NATIVE_LIBRARY});
    QVERIFY(lib_->isLoaded());
  }
  void init() {
    lib_->setSettingString(kKey, QString::fromUtf8(HotKey::defaultKey().toJson()));
    manager_ = std::make_unique<Registrations>();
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
    QCOMPARE(manager_->keys, QList{HotKey::defaultKey()});
    recorder_->toggleRecording();
    QVERIFY(recorder_->recording());
    QCOMPARE(recorder_->spokenText(), QString("Recording. Type a shortcut."));
    QCOMPARE(recorder_->accessibleDescription(),
             QString("Recording. Type a shortcut. Press to record a new shortcut. Delete clears "
                     "it."));
    // The registrations are dropped so that the keys reach the window.
    QVERIFY(manager_->keys.isEmpty());
    recorder_->handleKey(Qt::Key_Control, Qt::ControlModifier);  // a modifier alone waits
    QVERIFY(recorder_->recording());
    QCOMPARE(recorder_->handleKey(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier),
             HotKeyRecorder::Outcome::taken);
    const HotKey controlAltK{107, QStringLiteral("k"), 0xC0000};
    QCOMPARE(store_->hotKey(), std::optional(controlAltK));
    QCOMPARE(HotKey::fromJson(lib_->getSettingString(kKey, QString()).toUtf8()),
             std::optional(controlAltK));
    QVERIFY(!recorder_->recording());
    QCOMPARE(manager_->keys, QList{controlAltK});
    QCOMPARE(recorder_->displayText(), QString("Ctrl+Alt+K"));
    QCOMPARE(recorder_->spokenText(), QString("Control Alt K"));
    QCOMPARE(recorder_->accessibleDescription(),
             QString("Control Alt K. Press to record a new shortcut. Delete clears it."));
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
    QVERIFY(manager_->keys.isEmpty());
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
    QVERIFY(manager_->keys.isEmpty());
    QCOMPARE(recorder_->displayText(), QString("---"));
    QCOMPARE(recorder_->spokenText(), QString("None"));
    QVERIFY(!recorder_->recording());
  }

  void escapeKeepsTheOldShortcutRegistered() {
    recorder_->setRecording(true);
    QVERIFY(manager_->keys.isEmpty());
    QCOMPARE(recorder_->handleKey(Qt::Key_Escape, {}), HotKeyRecorder::Outcome::cancelled);
    QCOMPARE(store_->hotKey(), std::optional(HotKey::defaultKey()));
    QCOMPARE(manager_->keys, QList{HotKey::defaultKey()});
    QVERIFY(!recorder_->recording());
    // Keys outside recording are not the field's.
    QCOMPARE(recorder_->handleKey(Qt::Key_K, Qt::ControlModifier),
             HotKeyRecorder::Outcome::notRecording);
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  std::unique_ptr<Registrations> manager_;
  std::unique_ptr<GlobalHotKeyStore> store_;
  std::unique_ptr<HotKeyRecorder> recorder_;
  int beeps_ = 0;
};

int main(int argc, char** argv) {
  QTemporaryDir folder;
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  QGuiApplication app(argc, argv);
  HotKeyRecorderEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "hot_key_recorder_engine_test.moc"
