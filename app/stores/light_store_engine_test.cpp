// The light store against the real engine with its four mock lights and real lights switched
// off; every test runs in a process of its own (CTest runs each function by name).
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/stores/light_store.h"

using namespace lumora::app;

namespace {

// One row of the table below: `id` finds the light, and the other two fields are compared with
// what the store gives for it.
struct Expected {
  const char* id;
  const char* name;
  Connectivity connectivity;
};

// Every published field of two objects of one light.
bool sameValues(const NativeLight& a, const NativeLight& b) {
  // Doubles are compared with no tolerance. Id, handle and connectivity are not compared, so the
  // caller must build both objects from one handle.
  return a.name() == b.name() && a.isOn() == b.isOn() && a.powerState() == b.powerState() &&
         a.brightness() == b.brightness() && a.size() == b.size() &&
         a.temperature() == b.temperature() && a.tint() == b.tint() && a.hue() == b.hue() &&
         a.saturation() == b.saturation() && a.rgbwRed() == b.rgbwRed() &&
         a.rgbwGreen() == b.rgbwGreen() && a.rgbwBlue() == b.rgbwBlue() &&
         a.rgbwWhite() == b.rgbwWhite() && a.colourARGB() == b.colourARGB() &&
         a.swatchARGB() == b.swatchARGB() && a.availability() == b.availability() &&
         a.tones() == b.tones() && a.toneId() == b.toneId();
}

// Copies the engine's text before handing the buffer back through `lm_string_free`; the pointer
// must not be used after this call.
QString takeText(const NativeLib& lib, char* text) {
  QString out = QString::fromUtf8(text);
  lib.table().lm_string_free(text);
  return out;
}

}  // namespace

// The store is new for each test function, while the engine behind `NativeLib::shared()` stays the
// same for the whole process.
class LightStoreEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    store_ = std::make_unique<LightStore>(NativeLib::shared());
    QVERIFY2(NativeLib::shared().isLoaded(), qPrintable(NativeLib::shared().statusText()));
    // Runs the event loop until the four lights are listed, for at most ten seconds, so the tests
    // can look lights up straight away.
    QTRY_COMPARE_WITH_TIMEOUT(store_->lights().size(), 4, 10000);
  }
  // Without this, the next `init` would construct its store while the old one was still alive,
  // because the assignment drops the old one last.
  void cleanup() { store_.reset(); }

  void theFourMockLightsWithTheirNamesAndConnectivity() {
    const Expected expected[] = {{"mock-dimmer", "Mock dimmer", Connectivity::bluetooth},
                                 {"mock-warm-panel", "Mock warm panel", Connectivity::wifi},
                                 {"mock-rgbww", "Mock RGBWW", Connectivity::usb},
                                 {"mock-mixer", "Mock mixer", Connectivity::onScreen}};
    for (const Expected& e : expected) {
      const LightRef light = store_->light(e.id);
      // Ends the test with the missing id as its message, before the null pointer could be used
      // below.
      QVERIFY2(light != nullptr, e.id);
      QCOMPARE(light->name(), QString(e.name));
      QCOMPARE(light->connectivity(), e.connectivity);
    }
    // The test has selected nothing, so this is the store's own choice: the first light.
    QCOMPARE(store_->selectedID(), store_->lights().first()->id());
    QCOMPARE(store_->screenLights().size(), 1);
  }

  void aBrightnessWritePublishesAtOnceAndRereadsWhatTheEngineReports() {
    const LightRef light = store_->light("mock-rgbww");
    QVERIFY(light != nullptr);
    // The target must differ from the current value, or there would be no change to count: 37
    // becomes 38, anything else becomes 37.
    const double target = light->brightness() == 37 ? 38 : 37;
    QSignalSpy brightness(light.get(), &NativeLight::brightnessChanged);
    QSignalSpy swatch(light.get(), &NativeLight::swatchARGBChanged);
    QSignalSpy name(light.get(), &NativeLight::nameChanged);
    QSignalSpy tones(light.get(), &NativeLight::tonesChanged);
    QSignalSpy temperature(light.get(), &NativeLight::temperatureChanged);
    light->setBrightness(target);
    // No event loop has run since the write, so this value comes from the object and not from an
    // engine callback.
    QCOMPARE(light->brightness(), target);
    QCOMPARE(brightness.count(), 1);
    // The engine's answer: keys 22 and 41 come back and are read again.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // A new object on the same handle reads the engine afresh, so it shows when the write
          // has arrived there.
          NativeLight fresh(light->handle(), NativeLib::shared());
          return fresh.brightness() == target && fresh.swatchARGB() == light->swatchARGB();
        }(),
        5000);
    QTRY_VERIFY_WITH_TIMEOUT(sameValues(*light, NativeLight(light->handle(), NativeLib::shared())),
                             5000);
    QCOMPARE(light->brightness(), target);
    // Checked after the engine's answer has been read again, so neither the write nor the reread
    // may have announced these fields.
    QCOMPARE(name.count(), 0);
    QCOMPARE(tones.count(), 0);
    QCOMPARE(temperature.count(), 0);
  }

  void aGroupMadeThroughTheEngineGivesAFolderCard() {
    const NativeLib& lib = NativeLib::shared();
    const auto& t = lib.table();
    const QString group = takeText(lib, t.lm_group_create("Desk"));
    QVERIFY(!group.isEmpty());
    t.lm_group_add_member(group.toUtf8().constData(), "mock-dimmer");
    t.lm_group_add_member(group.toUtf8().constData(), "mock-warm-panel");
    // The row is looked up before it is indexed, since `folderRow` gives -1 until the group
    // arrives. Waiting for a count of 2 covers both member calls.
    QTRY_VERIFY_WITH_TIMEOUT(
        folderRow(group) >= 0 && store_->navRows()[folderRow(group)].memberCount == 2, 5000);
    const int at = folderRow(group);
    const QList<NavRow>& rows = store_->navRows();
    QCOMPARE(rows[at], NavRow::group(group, "Desk", 2, false));
    QVERIFY(store_->groupLights().contains(group));
    // Guards the four reads below: the folder, its two members and the loose light after them.
    QVERIFY(rows.size() >= at + 4);
    const NavRowModel* model = store_->navRowModel();
    QStringList segments;
    for (int i = at; i < at + 4; ++i) {
      segments << model->data(model->index(i), NavRowModel::SegmentRole).toString();
    }
    QCOMPARE(segments, (QStringList{"head", "member", "memberLast", "whole"}));
    QVERIFY(rows[at + 1].member && rows[at + 2].member && !rows[at + 3].member);
  }

  void collapsingTwiceRestoresTheRows() {
    const NativeLib& lib = NativeLib::shared();
    const auto& t = lib.table();
    const QString group = takeText(lib, t.lm_group_create("Shelf"));
    t.lm_group_add_member(group.toUtf8().constData(), "mock-rgbww");
    QTRY_VERIFY_WITH_TIMEOUT(
        folderRow(group) >= 0 && store_->navRows()[folderRow(group)].memberCount == 1, 5000);
    // A copy, not a reference: `toggleCollapse` changes the store's rows, and a reference would
    // end up compared with itself.
    const QList<NavRow> before = store_->navRows();
    store_->toggleCollapse(group);
    QCOMPARE(store_->navRows()[folderRow(group)], NavRow::group(group, "Shelf", 1, true));
    // With one member hidden there is one row less, while the folder still counts 1.
    QCOMPARE(store_->navRows().size(), before.size() - 1);
    store_->toggleCollapse(group);
    QCOMPARE(store_->navRows(), before);
    QVERIFY(store_->collapsedGroups().isEmpty());
  }

  void aLightOnButOfflineDoesNotLightTheSummary() {
    // LUMORA_MOCK_UNREACHABLE makes mock-dimmer offline.
    for (const LightRef& l : store_->lights()) l->setIsOn(l->id() == "mock-dimmer");
    const LightRef dimmer = store_->light("mock-dimmer");
    QCOMPARE(dimmer->availability(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          // Fresh objects are asked because the store's own already show the written value before
          // the engine has it.
          for (const LightRef& l : store_->lights()) {
            if (NativeLight(l->handle(), NativeLib::shared()).isOn() != (l == dimmer)) {
              return false;
            }
          }
          return true;
        }(),
        5000);
    // Lets queued changes reach the summary before it is read.
    QCoreApplication::processEvents();
    // The dimmer is still on, so the dark summary below comes from its being offline.
    QVERIFY(dimmer->isOn());
    QCOMPARE(store_->lightSummary(), (LightSummary{false, 0}));
  }

 private:
  // Gives the index of the group's folder row, or -1. The kind is checked as well as the id, so a
  // light's row can't match.
  int folderRow(const QString& group) const {
    const QList<NavRow>& rows = store_->navRows();
    for (int i = 0; i < rows.size(); ++i) {
      if (rows[i].kind == NavRow::Kind::group && rows[i].id == group) return i;
    }
    return -1;
  }

  std::unique_ptr<LightStore> store_;
};

// The environment is set before the first use of `NativeLib::shared()`, which is in `init`.
// `folder` is declared first and so removed last, after the test and the application.
int main(int argc, char** argv) {
  QTemporaryDir folder;
  qputenv("LUMORA_SETTINGS_PATH", folder.filePath("settings.json").toUtf8());
  qputenv("LUMORA_MOCK_LIGHTS", "1");
  qputenv("LUMORA_MOCK_UNREACHABLE", "1");
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  QCoreApplication app(argc, argv);
  LightStoreEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "light_store_engine_test.moc"
