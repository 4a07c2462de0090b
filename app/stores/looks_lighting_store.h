// The Looks store: the app's one reader of the engine's lighting snapshot, and the state the
// engine cannot know — the step the Looks pane shows, the open editor, whether Looks is on
// screen, the camera permission, the camera status over the picture, the face whose region dots
// are drawn, and the pin that keeps the flyout open. Main thread only; the engine's change
// callback only posts a reload.
#pragma once

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

#include "app/engine/lighting_native.h"
#include "app/stores/lighting_snapshot.h"
#include "app/stores/looks_ports.h"
#include "app/stores/app_navigation.h"
#include "app/stores/app_windows.h"

namespace lumora::app {

enum class LooksStep { welcome = 0, getReady = 1, lights = 2, measuring = 3, lighting = 4 };
// The step of an integer 0 to 4, none for any other.
std::optional<LooksStep> LooksStepFrom(qint64 raw);

struct LooksCameraStatus {
  Q_GADGET
  QML_VALUE_TYPE(looksCameraStatus)
  Q_PROPERTY(bool live MEMBER live)
  Q_PROPERTY(bool tracked MEMBER tracked)
  Q_PROPERTY(QString problem READ problemText)
  Q_PROPERTY(QVariant inFrame READ inFrameValue)
  Q_PROPERTY(QVariant frameAspect READ frameAspectValue)

 public:
  // Each case's text is what the picture shows.
  enum class Problem { none, denied, failed, samplerFailed, looking };
  static QString textOf(Problem problem);
  // The case whose text is `text`, none for any other.
  static std::optional<Problem> fromText(const QString& text);

  bool live = false;
  bool tracked = false;
  Problem problem = Problem::none;
  std::optional<bool> inFrame;
  std::optional<double> frameAspect;

  QString problemText() const { return textOf(problem); }
  QVariant inFrameValue() const { return inFrame ? QVariant(*inFrame) : QVariant(); }
  QVariant frameAspectValue() const { return frameAspect ? QVariant(*frameAspect) : QVariant(); }
  friend bool operator==(const LooksCameraStatus&, const LooksCameraStatus&) = default;
};

// The one open light or region editor; a new random id for each opening.
struct LooksEditor {
  struct Target {
    enum class Kind { light, region };
    Kind kind = Kind::light;
    QString lightId;
    int region = 0;
    static Target light(QString id) { return {Kind::light, std::move(id), 0}; }
    static Target forRegion(int index) { return {Kind::region, QString(), index}; }
    friend bool operator==(const Target& a, const Target& b) {
      return a.kind == b.kind &&
             (a.kind == Kind::light ? a.lightId == b.lightId : a.region == b.region);
    }
  };
  QUuid id;
  Target target;
  // Upper-case and hyphenated, as the engine gets it.
  QString idText() const { return id.toString(QUuid::WithoutBraces).toUpper(); }
};

class LooksLightingStore : public LightingStore {
  Q_OBJECT
  QML_NAMED_ELEMENT(LightingStore)
  QML_UNCREATABLE("The Looks store is the app's one instance.")
  Q_PROPERTY(lumora::app::LightingSnapshot state READ state NOTIFY stateChanged)
  Q_PROPERTY(int looksStep READ looksStepValue NOTIFY looksStepChanged)
  Q_PROPERTY(int pin READ pinValue NOTIFY flyoutPinChanged)
  Q_PROPERTY(
      lumora::app::LooksCameraStatus cameraStatus READ cameraStatus NOTIFY cameraStatusChanged)
  Q_PROPERTY(QVariant regionDotsFace READ regionDotsFaceValue NOTIFY regionDotsFaceChanged)
  Q_PROPERTY(bool measuringFromLights READ measuringFromLights NOTIFY looksStepChanged)

 public:
  struct Ports {
    const camera::LightingNative* native = nullptr;
    LooksCamera* camera = nullptr;
    CameraPermission* permission = nullptr;
    LooksClock* clock = nullptr;
  };

  // Over the process's binder, capture, permission and clocks.
  LooksLightingStore();
  // Over the given ports, which outlive the store; registers the change callback when bound.
  explicit LooksLightingStore(Ports ports);
  ~LooksLightingStore() override;

  // The installed store (the shell's LightingStore) when it is this kind; null otherwise.
  static LooksLightingStore* installed();

  const LightingSnapshot& state() const { return state_; }
  std::optional<LooksStep> looksStep() const { return step_; }
  int looksStepValue() const { return step_ ? static_cast<int>(*step_) : -1; }
  int pinValue() const { return static_cast<int>(flyoutPin()); }
  const LooksCameraStatus& cameraStatus() const { return cameraStatus_; }
  const std::optional<LightingTrackedFace>& regionDotsFace() const { return regionDotsFace_; }
  QVariant regionDotsFaceValue() const {
    return regionDotsFace_ ? QVariant::fromValue(*regionDotsFace_) : QVariant();
  }
  bool measuringFromLights() const { return measuringFromLights_; }
  const std::optional<LooksEditor>& activeEditor() const { return activeEditor_; }
  bool looksVisible() const { return looksVisible_; }
  bool previewRunning() const { return previewTask_ != 0; }

  // The pane shows over an engine that opens Looks and takes camera frames.
  bool hasPane() const override;
  void setLooksVisible(bool visible, AppNavigation* navigation) override;
  bool usedLooks() const override;

  void showLooksStep(LooksStep step);
  Q_INVOKABLE void showLooksStepValue(int step) {
    if (auto s = LooksStepFrom(step)) showLooksStep(*s);
  }
  Q_INVOKABLE void measureAgain();
  // A view's own word ("activatePreset", "chooseAll", "measure", ...), straight to the engine.
  Q_INVOKABLE void sendWord(const QString& word, const QString& text, double number) const {
    send(word.toUtf8().constData(), text, number);
  }
  // The clock the views' own timing runs on (the welcome gallery).
  LooksClock* clock() const { return ports_.clock; }
  // The camera capture whose latest frame the region dots' clicks check.
  LooksCamera* camera() const { return ports_.camera; }
  // The engine binder the store talks to; the views' face drawing uses the same one.
  const camera::LightingNative* native() const { return ports_.native; }
  std::optional<LooksEditor> openLooksEditor(const LooksEditor::Target& target);
  void closeLooksEditor(const QUuid& id);
  // Answers through `answer` (at once when no prompt is shown).
  void requestCameraAccess(const LooksCamera::RequestId& request, std::function<void(bool)> answer);

  std::optional<camera::CameraFrameInfo> liveFrame(
      const std::optional<camera::CameraFrameInfo>& frame, double now) const;
  std::optional<LightingTrackedFace> freshFace(const std::optional<camera::CameraFrameInfo>& live,
                                               double now) const;

  // Reads, decodes and publishes the engine's snapshot (the change callback's work).
  void reload();
  // The engine's change callback: posts one reload, on the main thread, per call.
  static void lightingChanged();

 signals:
  void stateChanged();
  void looksStepChanged();
  void cameraStatusChanged();
  void regionDotsFaceChanged();
  void activeEditorChanged();

 private:
  struct Owned;
  void send(const char* word, const QString& text, double number) const;
  void syncLooks();
  void updateHold();
  void updateCameraAccess();
  void updateCameraStatus();
  void startLooksPreviewIfNeeded();
  void previewPass(quint64 task);
  void cancelPreview();
  void updateRegionDotsFace(const std::optional<LightingTrackedFace>& face,
                            const std::optional<camera::CameraFrameInfo>& frame);
  void setStep(std::optional<LooksStep> step);

  std::unique_ptr<Owned> owned_;
  Ports ports_;

  LightingSnapshot state_;
  std::optional<LooksStep> step_;
  LooksCameraStatus cameraStatus_;
  std::optional<LightingTrackedFace> regionDotsFace_;

  int64_t regionDotsExpireAt_ = 0;
  bool looksVisible_ = false;
  bool measuringFromLights_ = false;
  QPointer<AppNavigation> navigation_;
  bool cameraRegistered_ = false;
  std::optional<int> cameraAuthorization_;
  bool requestingCameraAccess_ = false;
  std::optional<QString> previewCameraId_;
  std::optional<double> disconnectedSince_;
  std::optional<double> faceLostSince_;
  quint64 previewTask_ = 0;  // 0: none; otherwise the running task's number
  quint64 nextPreviewTask_ = 0;
  std::optional<LooksEditor> activeEditor_;
};

}  // namespace lumora::app
