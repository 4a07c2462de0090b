// The desktop's reduce-motion setting in each of its forms: KDE's and GTK's files in a config
// folder of the test's own, a fake desktop portal's Settings on a private message bus, and
// GNOME's GSettings key from schemas of the test's own over GSettings' memory backend (never the
// user's dconf); then each followed while the app runs.
#include "app/platform/desktop_reduce_motion.h"

#include <QAbstractEventDispatcher>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/stores/reduce_motion.h"
#include "testing/qt/private_session_bus.h"

#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

using namespace lumora::app;
using lumora::testing::PrivateSessionBus;

using Namespaces = QMap<QString, QVariantMap>;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// The portal's Settings as a desktop offers them: ReadAll over the namespaces asked for, and
// SettingChanged on demand.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  FakePortal(QDBusConnection bus, Namespaces values) : bus_(bus), values_(std::move(values)) {}

  bool publish() {
    // The object goes up before the name, so whoever sees the service appear finds its Settings
    // already answering. If the object can't be registered, the name is not claimed.
    return bus_.registerObject(kPath, this, QDBusConnection::ExportAllSlots) &&
           bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }
  void change(const QString& space, const QString& key, const QVariant& value) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "SettingChanged");
    // The QDBusVariant wrapper makes the third argument travel as a D-Bus variant, as the portal's
    // signal has it; a bare bool would change the message's signature.
    signal << space << key << QVariant::fromValue(QDBusVariant(value));
    bus_.send(signal);
  }
  int reads = 0;

 public slots:
  Namespaces ReadAll(const QStringList& namespaces) {
    // Tests wait on this count to know that the request has arrived. It rises before the reply is
    // sent, so a count of 1 doesn't yet mean that the app has the answer.
    ++reads;
    Namespaces asked;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) {
      // Names are compared whole, so a pattern in the request would match nothing here.
      if (namespaces.contains(it.key())) asked.insert(it.key(), it.value());
    }
    return asked;
  }

 private:
  QDBusConnection bus_;
  Namespaces values_;
};

// The file is closed when this returns, so the text is on disk before the caller goes on. QVERIFY
// leaves only this helper: after a failed open the calling test is marked as failed but still runs
// to its next check.
void write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
}

// No bus: the files alone.
QDBusConnection noBus() { return QDBusConnection(QStringLiteral("no bus")); }

// GNOME's interface schema (`keys`: its <key> elements), compiled into `folder`; an empty
// `keys` leaves the folder without schemas.
bool compileSchema(const QTemporaryDir& folder, const QByteArray& keys,
                   const QByteArray& attributes = R"(path="/org/gnome/desktop/interface/")") {
  // Nothing to compile counts as success, so the caller's QVERIFY passes and the test goes on with
  // an empty folder.
  if (keys.isEmpty()) return true;
  QFile file(folder.filePath("org.gnome.desktop.interface.gschema.xml"));
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write("<schemalist><schema id=\"org.gnome.desktop.interface\" " + attributes + ">" + keys +
             "</schema></schemalist>");
  // Closed before the compiler starts: it is another process and sees only what has been flushed
  // to disk.
  file.close();
  // Blocks until the tool ends. A tool that can't start or crashes gives a negative number, so
  // only 0 means compiled.
  return QProcess::execute("glib-compile-schemas", {folder.path()}) == 0;
}

// The value is pasted in as GVariant text: animationsKey("false") gives a boolean key whose
// default is false, and a string default would need its own quotes.
QByteArray animationsKey(const char* value) {
  return QByteArray(R"(<key name="enable-animations" type="b"><default>)") + value +
         "</default></key>";
}

}  // namespace

// The table-driven tests feed one form at a time and leave the others empty: noBus() stands in for
// the portal, a fresh temporary folder holds no settings files, and std::nullopt is passed where
// there is no schema folder.
class DesktopReduceMotionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    // Qt D-Bus can't marshal the nested map that ReadAll returns until its type is registered.
    qDBusRegisterMetaType<Namespaces>();
    // Before GSettings' first use, which picks the process's backend once.
    qputenv("GSETTINGS_BACKEND", "memory");
    GSettingsBackend* backend = g_settings_backend_get_default();
    // Proves that the variable took effect. With another backend, the writes in
    // theGSettingsKeyIsFollowed would land in the user's own settings.
    QCOMPARE(G_OBJECT_TYPE_NAME(backend), "GMemorySettingsBackend");
    // g_settings_backend_get_default hands over a reference, which is released here.
    g_object_unref(backend);
  }

  void eachFileFormIsRead_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reduced");
    const QString kde = "kdeglobals";
    const QString gtk3 = "gtk-3.0/settings.ini";
    QTest::newRow("KDE without animations")
        << kde << QByteArray("[KDE]\nAnimationDurationFactor=0\n") << true;
    // Any factor above zero still animates, so only zero may count as reduced.
    QTest::newRow("KDE, slowed") << kde << QByteArray("[KDE]\nAnimationDurationFactor=0.5\n")
                                 << false;
    // KDE marks a locked entry with [$i] after the key, so the key must be recognised with that
    // suffix too.
    QTest::newRow("KDE, a locked entry")
        << kde << QByteArray("[General]\nName=x\n\n[KDE]\nAnimationDurationFactor[$i]=0\n") << true;
    QTest::newRow("KDE, the key in another group")
        << kde << QByteArray("[General]\nAnimationDurationFactor=0\n") << false;
    // Converting empty text to a double yields 0, the same number as "no animations". The row
    // holds only if a failed conversion is told apart from a real zero.
    QTest::newRow("KDE, not a number")
        << kde << QByteArray("[KDE]\nAnimationDurationFactor=\n") << false;
    QTest::newRow("GTK 3 off") << gtk3 << QByteArray("[Settings]\ngtk-enable-animations=false\n")
                               << true;
    // Covers the spaces around the equals sign as well as 0 for false.
    QTest::newRow("GTK 3 off as 0")
        << gtk3 << QByteArray("[Settings]\ngtk-enable-animations = 0\n") << true;
    QTest::newRow("GTK 3 on") << gtk3 << QByteArray("[Settings]\ngtk-enable-animations=true\n")
                              << false;
    // Covers three things at once: the GTK 4 folder, a comment line before the group, and a value
    // in capitals.
    QTest::newRow("GTK 4 off") << "gtk-4.0/settings.ini"
                               << QByteArray("# mine\n[Settings]\ngtk-enable-animations=FALSE\n")
                               << true;
    QTest::newRow("GTK, no such key")
        << gtk3 << QByteArray("[Settings]\ngtk-theme-name=Adwaita\n") << false;
    QTest::newRow("no files") << QString() << QByteArray() << false;
  }
  void eachFileFormIsRead() {
    QFETCH(QString, file);
    QFETCH(QByteArray, text);
    QFETCH(bool, reduced);
    QTemporaryDir config;
    if (!file.isEmpty()) write(config.filePath(file), text);
    // The answer is checked straight after construction, with no turn of the event loop, so the
    // files have to be read by then and not on a later event.
    const DesktopReduceMotion motion(noBus(), config.path(), std::nullopt);
    QCOMPARE(motion.reduceMotion(), reduced);
  }

  void eachPortalFormIsRead_data() {
    QTest::addColumn<bool>("portal");
    QTest::addColumn<Namespaces>("values");
    QTest::addColumn<bool>("reduced");
    const QString gnome = "org.gnome.desktop.interface";
    const QString appearance = "org.freedesktop.appearance";
    QTest::newRow("GNOME without animations")
        << true << Namespaces{{gnome, {{"enable-animations", false}, {"gtk-theme", "Adwaita"}}}}
        << true;
    QTest::newRow("GNOME with animations")
        << true << Namespaces{{gnome, {{"enable-animations", true}}}} << false;
    // The value is an unsigned 1, the portal's type for this key; color-scheme sits beside it with
    // the same value and must not matter.
    QTest::newRow("the portal's reduced motion")
        << true << Namespaces{{appearance, {{"reduced-motion", 1u}, {"color-scheme", 1u}}}} << true;
    QTest::newRow("the portal's no preference")
        << true << Namespaces{{appearance, {{"reduced-motion", 0u}}}} << false;
    // Only the level 1 asks for reduced motion; a level the app doesn't know must not switch
    // animations off.
    QTest::newRow("an unknown level")
        << true << Namespaces{{appearance, {{"reduced-motion", 7u}}}} << false;
    QTest::newRow("KDE's portal without animations")
        << true << Namespaces{{"org.kde.kdeglobals.KDE", {{"AnimationDurationFactor", 0.0}}}}
        << true;
    // The fake's ReadAll filters this namespace out, so the app gets an empty map although the
    // key's name and value look right.
    QTest::newRow("a namespace not asked for")
        << true << Namespaces{{"org.example.other", {{"enable-animations", false}}}} << false;
    // A QVariant holding the text "false" converts to the boolean false, which would read as
    // animations off. The row therefore demands a check of the type before the value.
    QTest::newRow("GNOME's key of the wrong type")
        << true << Namespaces{{gnome, {{"enable-animations", "false"}}}} << false;
    QTest::newRow("no portal") << false << Namespaces{} << false;
  }
  void eachPortalFormIsRead() {
    QFETCH(bool, portal);
    QFETCH(Namespaces, values);
    QFETCH(bool, reduced);
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) QSKIP("dbus-daemon is missing");
    FakePortal fake(bus.connect("portal"), values);
    // Without publish() nothing owns the portal's name on the private bus, which is the "no
    // portal" case.
    if (portal) QVERIFY(fake.publish());
    QTemporaryDir config;
    const DesktopReduceMotion motion(bus.connect("app"), config.path(), std::nullopt);
    // The spy is attached after the constructor, yet misses nothing: the fake lives on this
    // thread, so it can't answer before the QTRY below turns the event loop.
    QSignalSpy changed(&motion, &ReduceMotionSource::changed);
    if (portal) QTRY_COMPARE(fake.reads, 1);
    // The answer comes after the read: one change, or (within a bounded wait) none.
    if (reduced) QTRY_COMPARE(changed.count(), 1);
    // Rows that expect no change have no event to wait for, so a late, wrong one gets 100 ms to
    // show up. For the reduced rows the same wait catches a second change.
    QTest::qWait(100);
    QCOMPARE(changed.count(), reduced ? 1 : 0);
    QCOMPARE(motion.reduceMotion(), reduced);
  }

  void theGSettingsFormIsRead_data() {
    QTest::addColumn<QByteArray>("keys");
    QTest::addColumn<QByteArray>("attributes");
    QTest::addColumn<bool>("reduced");
    const QByteArray gnome = R"(path="/org/gnome/desktop/interface/")";
    const QByteArray theme = R"(<key name="gtk-theme" type="s"><default>'Adwaita'</default></key>)";
    QTest::newRow("animations off") << animationsKey("false") + theme << gnome << true;
    QTest::newRow("animations on") << animationsKey("true") << gnome << false;
    QTest::newRow("no schemas") << QByteArray() << gnome << false;
    // GLib aborts the process when a key missing from the schema is read, so the key has to be
    // looked up first.
    QTest::newRow("the schema without the key") << theme << gnome << false;
    // The default is the text 'false', not a boolean. Reading it as a boolean is an error to GLib,
    // so the type has to be checked too.
    QTest::newRow("the key of another type")
        << QByteArray(R"(<key name="enable-animations" type="s"><default>'false'</default></key>)")
        << gnome << false;
    // A schema without a path can't be opened by its id alone: GLib aborts unless the caller
    // supplies a path. The expected false stands for "skipped", although the key's default says
    // animations are off.
    QTest::newRow("a schema without a path") << animationsKey("false") << QByteArray() << false;
  }
  void theGSettingsFormIsRead() {
    QFETCH(QByteArray, keys);
    QFETCH(QByteArray, attributes);
    QFETCH(bool, reduced);
    if (QStandardPaths::findExecutable("glib-compile-schemas").isEmpty()) {
      QSKIP("glib-compile-schemas is missing");
    }
    QTemporaryDir schemas;
    QTemporaryDir config;
    QVERIFY(compileSchema(schemas, keys, attributes));
    const DesktopReduceMotion motion(noBus(), config.path(), schemas.path());
    QCOMPARE(motion.reduceMotion(), reduced);
  }

  // GNOME's key changed while the app runs reaches the flag through Qt's event loop, which runs
  // GLib's main context.
  void theGSettingsKeyIsFollowed() {
    if (QStandardPaths::findExecutable("glib-compile-schemas").isEmpty()) {
      QSKIP("glib-compile-schemas is missing");
    }
    // GSettings delivers its changes through GLib's main context, and only this dispatcher runs
    // that context from Qt's loop. With another one, the QTRY checks below would time out.
    QVERIFY(QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib"));
    QTemporaryDir schemas;
    QTemporaryDir config;
    QVERIFY(compileSchema(schemas, animationsKey("true")));
    ReduceMotion& flag = ReduceMotion::shared();
    // The flag is shared by the whole process, so it must let go of this test's source even when a
    // QVERIFY returns early. Being declared after the two folders, the guard runs before they are
    // deleted.
    const auto restore = qScopeGuard([&flag] { flag.follow(nullptr); });
    flag.follow(std::make_unique<DesktopReduceMotion>(noBus(), config.path(), schemas.path()));
    QVERIFY(!flag.on());

    // The desktop's side: its own GSettings on the same (memory) backend.
    GSettingsSchemaSource* source = g_settings_schema_source_new_from_directory(
        QFile::encodeName(schemas.path()).constData(), nullptr, FALSE, nullptr);
    QVERIFY(source);
    // The source was made without a parent, so the lookup sees this folder's schema and never one
    // installed on the machine.
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", FALSE);
    // The null backend and path mean the default backend and the schema's own path, the same place
    // that the followed source reads; otherwise the writes below would go unnoticed.
    GSettings* desktop = g_settings_new_full(schema, nullptr, nullptr);
    const auto release = qScopeGuard([&] {
      // The memory backend lives as long as the process, so a value left set would outlast this
      // test.
      g_settings_reset(desktop, "enable-animations");
      g_object_unref(desktop);
      g_settings_schema_unref(schema);
      g_settings_schema_source_unref(source);
    });
    QVERIFY(g_settings_set_boolean(desktop, "enable-animations", FALSE));
    QTRY_VERIFY(flag.on());
    QVERIFY(g_settings_set_boolean(desktop, "enable-animations", TRUE));
    QTRY_VERIFY(!flag.on());
  }

  // The portal's changes and the files' are followed while the app runs, through the app's flag;
  // a folder made later is watched too.
  void changesAreFollowed() {
    PrivateSessionBus bus;
    if (bus.address().isEmpty()) QSKIP("dbus-daemon is missing");
    const QString gnome = "org.gnome.desktop.interface";
    FakePortal fake(bus.connect("portal"), Namespaces{{gnome, {{"enable-animations", true}}}});
    QVERIFY(fake.publish());
    QTemporaryDir config;
    ReduceMotion& flag = ReduceMotion::shared();
    const auto restore = qScopeGuard([&flag] { flag.follow(nullptr); });
    flag.follow(
        std::make_unique<DesktopReduceMotion>(bus.connect("app"), config.path(), std::nullopt));
    QTRY_COMPARE(fake.reads, 1);
    // The count rises before the reply is back, so this leaves time for the answer to arrive
    // before the flag's starting state is checked.
    QTest::qWait(100);
    QVERIFY(!flag.on());

    fake.change(gnome, "enable-animations", false);
    QTRY_VERIFY(flag.on());
    fake.change(gnome, "enable-animations", true);
    QTRY_VERIFY(!flag.on());

    const QString gtk = config.filePath("gtk-3.0/settings.ini");
    // The gtk-3.0 folder doesn't exist until now, so its creation has to be noticed first. The
    // portal still says that animations are on: one form asking for less motion is enough.
    write(gtk, "[Settings]\ngtk-enable-animations=false\n");
    QTRY_VERIFY(flag.on());
    // Replaced by a rename, as settings tools write it.
    write(gtk + ".new", "[Settings]\ngtk-enable-animations=true\n");
    // QFile::rename doesn't replace an existing file, hence the removal first. The new file is a
    // different one on disk, so a watch on the old file alone would miss it.
    QVERIFY(QFile::remove(gtk));
    QVERIFY(QFile::rename(gtk + ".new", gtk));
    QTRY_VERIFY(!flag.on());
    // The portal and GTK both allow animations at this point, so the flag can only turn on through
    // KDE's file.
    write(config.filePath("kdeglobals"), "[KDE]\nAnimationDurationFactor=0\n");
    QTRY_VERIFY(flag.on());
  }
};

QTEST_MAIN(DesktopReduceMotionTest)
#include "desktop_reduce_motion_test.moc"
