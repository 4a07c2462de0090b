// The app's camera capture against the real engine, bound the way the app binds it (LightingNative
// through LUMORA_NATIVE_DYLIB), with three fake cameras, in a process with a settings folder of
// its own: the cameras in the snapshot once the Looks tab shows, the camera source with the
// preview starting the first camera, its format as the engine logs it, and the engine's preview
// of the converted frame.
#include <dlfcn.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdint>
#include <set>
#include <vector>

#include "app/engine/lighting_native.h"
#include "app/engine/native_lib.h"
#include "app/platform/camera/camera_capture.h"
#include "app/stores/app_windows.h"

using namespace lumora::app;
using lumora::app::camera::CameraCapture;
using lumora::app::camera::LightingNative;

namespace {

QString g_folder;

QJsonObject Snapshot(const LightingNative& native) {
  char* text = native.snapshot();
  const QByteArray bytes(text == nullptr ? "" : text);
  native.free(text);
  return QJsonDocument::fromJson(bytes).object();
}

QStringList CameraIds(const LightingNative& native) {
  QStringList ids;
  for (const auto& camera : Snapshot(native).value("cameras").toArray())
    ids << camera.toObject().value("id").toString();
  return ids;
}

bool LogsMention(const QString& text) {
  QDirIterator it(g_folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8())) return true;
  }
  return false;
}

}  // namespace

class CameraEngineTest : public QObject {
  Q_OBJECT

 private slots:
  void theFakeCamerasStreamIntoTheEnginesPreview() {
    const LightingNative& native = LightingNative::shared();
    QVERIFY(native.open && native.snapshot && native.command && native.cameraSetHost);
    LightingStore::shared().setLooksVisible(true, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(
        CameraIds(native), (QStringList{"fake-camera-0", "fake-camera-1", "fake-camera-2"}), 10000);
    QCOMPARE(Snapshot(native).value("selectedCameraId").toString(), QString("fake-camera-0"));

    native.send("source", "Camera", 0);
    native.send("flyoutPreview", "", 1);
    QTRY_VERIFY_WITH_TIMEOUT(CameraCapture::shared().frameInfo().has_value() &&
                                 CameraCapture::shared().frameInfo()->id == "fake-camera-0",
                             10000);

    // The app does not bind the raw preview; the engine exports it all the same.
    void* library = dlopen(LUMORA_NATIVE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    QVERIFY(library != nullptr);
    const auto preview =
        reinterpret_cast<decltype(&lm_camera_preview)>(dlsym(library, "lm_camera_preview"));
    QVERIFY(preview != nullptr);
    std::vector<uint8_t> buffer(640 * 480 * 4);
    int32_t width = 0, height = 0;
    int64_t version = 0;
    // The first call asks for the preview; a later frame is kept for it.
    QTRY_VERIFY_WITH_TIMEOUT(
        (version =
             preview(0, buffer.data(), static_cast<int32_t>(buffer.size()), &width, &height)) > 0,
        5000);
    QCOMPARE(width, 640);
    QCOMPARE(height, 480);
    // Y = 16 + 16 x (frame mod 14), U = V = 128: a uniform grey of BT.601 limited range.
    std::set<int> greys;
    for (int k = 0; k < 14; ++k) greys.insert(static_cast<int>((16 * k) * 255.0 / 219.0 + 0.5));
    const int grey = buffer[0];
    QVERIFY2(greys.count(grey) == 1 || greys.count(grey - 1) == 1 || greys.count(grey + 1) == 1,
             qPrintable(QString::number(grey)));
    for (std::size_t i = 0; i < buffer.size(); i += 4) {
      if (buffer[i] != grey || buffer[i + 1] != grey || buffer[i + 2] != grey ||
          buffer[i + 3] != 255) {
        QFAIL(qPrintable(QString("pixel %1 is not the grey %2").arg(i / 4).arg(grey)));
      }
    }

    // The quit flushes the engine's log, which names the format as the capture reported it.
    QCOMPARE(NativeLib::shared().table().lm_shutdown(), 1);
    QVERIFY(LogsMention("The camera delivers YUYV at 30/1 frames per second."));
  }
};

int main(int argc, char** argv) {
  QTemporaryDir folder;
  if (!folder.isValid()) return 2;
  g_folder = folder.path();
  qputenv("LUMORA_SETTINGS_PATH", (folder.path() + "/settings.json").toUtf8());
  qputenv("LUMORA_UITEST_NO_REAL_LIGHTS", "1");
  qputenv("LUMORA_FAKE_CAMERAS", "3");
  qputenv("LUMORA_NATIVE_DYLIB", LUMORA_NATIVE_LIBRARY);
  QCoreApplication app(argc, argv);
  CameraEngineTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "camera_engine_test.moc"
