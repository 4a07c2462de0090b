// The saved connections over the stub engine: an engine without the functions gives an empty
// list, and a notification from an engine thread reloads the list on the main thread.
#include "app/stores/connection_store.h"

#include <dlfcn.h>

#include <QtTest>

#include "testing/app_engine/stub_engine.h"

using namespace lumora::app;

class ConnectionStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    lib_ = std::make_unique<NativeLib>(std::vector<std::string>{LUMORA_STUB_ENGINE});
    QVERIFY(lib_->isLoaded());
    set_ = reinterpret_cast<lumora_stub_connections_set_fn>(
        ::dlsym(lib_->library(), "lumora_stub_connections_set"));
    fire_ = reinterpret_cast<lumora_stub_connections_fire_fn>(
        ::dlsym(lib_->library(), "lumora_stub_connections_fire"));
    QVERIFY(set_ && fire_);
  }
  void cleanup() { lib_.reset(); }

  void withoutTheFunctionsTheListIsEmpty() {
    set_(
        "hue-1\x1fHue Bridge\x1f"
        "192.0.2.4");
    auto& t = lib_->tableForTests();
    t.lm_connection_detail = nullptr;
    t.lm_connection_set_callback = nullptr;
    ConnectionStore store(*lib_);
    QVERIFY(store.connections().isEmpty());
  }

  void aForeignThreadsNotificationReloadsOnTheMainThread() {
    set_("");
    ConnectionStore store(*lib_);
    QVERIFY(store.connections().isEmpty());
    QThread* reloadedOn = nullptr;
    connect(
        &store, &ConnectionStore::connectionsChanged, this,
        [&] { reloadedOn = QThread::currentThread(); }, Qt::DirectConnection);
    set_(
        "hue-1\x1fHue Bridge\x1f"
        "192.0.2.4|ha-1\x1fHome Assistant\x1fhttp://ha.local:8123");
    fire_(1);
    // Nothing is read on the engine's thread: the list changes only on a later main-thread turn.
    QVERIFY(store.connections().isEmpty());
    QTRY_COMPARE(store.connections().size(), 2);
    QCOMPARE(reloadedOn, QThread::currentThread());
    QCOMPARE(store.connections().at(1),
             (NativeLib::SavedConnection{QStringLiteral("ha-1"), QStringLiteral("Home Assistant"),
                                         QStringLiteral("http://ha.local:8123")}));
    QCOMPARE(store.connectionRows().at(0).toMap().value(QStringLiteral("title")).toString(),
             QStringLiteral("Hue Bridge"));
  }

 private:
  std::unique_ptr<NativeLib> lib_;
  lumora_stub_connections_set_fn set_ = nullptr;
  lumora_stub_connections_fire_fn fire_ = nullptr;
};

QTEST_MAIN(ConnectionStoreTest)
#include "connection_store_test.moc"
