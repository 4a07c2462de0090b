// The Looks picture's own state: the one editor popover (what it edits, where it points), the
// simulated face's dots, and the region hint with its counter of remaining showings (an engine
// setting). It follows the Looks store's snapshot and closes an editor as soon as the engine's
// state no longer supports it. Main thread only; timing runs on the store's clock.
#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

#include "app/flyout/flyout_model.h"
#include "app/flyout/looks/looks_regions.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

class LooksPreviewState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(lumora::app::LooksLightingStore* store READ store WRITE setStore NOTIFY inputsChanged)
  // The flyout's model: its light store and the engine setting of the hint's counter.
  Q_PROPERTY(lumora::app::FlyoutModel* flyout READ flyout WRITE setFlyout NOTIFY inputsChanged)
  Q_PROPERTY(int step READ step WRITE setStep NOTIFY inputsChanged)
  // The picture area's size.
  Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY inputsChanged)

  // The editor popover: its id ("" while none), what it edits (-1 none, 0 a light, 1 a region),
  // the unit point it points at and whether its arrow edge is the point's top (a point in the
  // upper half) rather than its bottom.
  Q_PROPERTY(QString editorId READ editorId NOTIFY editorChanged)
  Q_PROPERTY(int editorKind READ editorKind NOTIFY editorChanged)
  Q_PROPERTY(QString editorLightId READ editorLightId NOTIFY editorChanged)
  Q_PROPERTY(int editorRegion READ editorRegion NOTIFY editorChanged)
  Q_PROPERTY(QPointF editorAnchor READ editorAnchor NOTIFY editorChanged)
  Q_PROPERTY(bool editorArrowTop READ editorArrowTop NOTIFY editorChanged)

  Q_PROPERTY(bool awaitingSimulatedRegion READ awaitingSimulatedRegion NOTIFY awaitingChanged)
  Q_PROPERTY(QVariantMap simulatedPoints READ simulatedPointsValue WRITE setSimulatedPoints
                 NOTIFY pointsChanged)
  // The dots of camera mode and of the simulated face, already filtered, in QML's point form.
  Q_PROPERTY(QVariantMap cameraPoints READ cameraPointsValue NOTIFY pointsChanged)
  Q_PROPERTY(QVariantMap simulatedDots READ simulatedDotsValue NOTIFY pointsChanged)
  // The snapshot's selected region, -1 for none.
  Q_PROPERTY(int selectedRegion READ selectedRegion NOTIFY pointsChanged)

  Q_PROPERTY(int regionHintShowsRemaining READ regionHintShowsRemaining WRITE
                 setRegionHintShowsRemaining NOTIFY hintChanged)
  Q_PROPERTY(bool regionHintPending READ regionHintPending NOTIFY hintChanged)
  Q_PROPERTY(bool showsRegionHint READ showsRegionHint WRITE setShowsRegionHint NOTIFY hintChanged)
  Q_PROPERTY(bool showsDotsBriefly READ showsDotsBriefly NOTIFY hintChanged)
  Q_PROPERTY(QPointF regionHintAnchor READ regionHintAnchor NOTIFY hintChanged)
  // What the dot layer is told: a hint waits, none shows, no editor is open and, in camera
  // mode, a face is tracked.
  Q_PROPERTY(bool dotsHintPending READ dotsHintPending NOTIFY hintChanged)
  // The simulated face says a click picks a region only when the engine lacks the face points.
  Q_PROPERTY(bool picksRegions READ picksRegions NOTIFY inputsChanged)

 public:
  using QObject::QObject;
  ~LooksPreviewState() override;

  static constexpr int64_t kBriefDotsMs = 1000;
  static constexpr int kHintShows = 3;

  // Where the hint's counter lives; the flyout's engine setting unless a test gives another.
  struct Counter {
    std::function<int()> read;
    std::function<void(int)> write;
  };
  void setCounter(Counter counter);

  LooksLightingStore* store() const { return store_; }
  void setStore(LooksLightingStore* store);
  FlyoutModel* flyout() const { return flyout_; }
  void setFlyout(FlyoutModel* flyout);
  int step() const { return step_; }
  void setStep(int step);
  QSizeF size() const { return size_; }
  void setSize(QSizeF size);

  const std::optional<LooksEditor>& editor() const { return editor_; }
  QString editorId() const { return editor_ ? editor_->idText() : QString(); }
  int editorKind() const;
  QString editorLightId() const;
  int editorRegion() const;
  QPointF editorAnchor() const;
  bool editorArrowTop() const { return editorAnchor().y() < 0.5; }

  bool awaitingSimulatedRegion() const { return awaiting_; }
  const FaceAdjustmentPoints& simulatedPoints() const { return simulated_; }
  QVariantMap simulatedPointsValue() const { return LooksRegions::value(simulated_); }
  void setSimulatedPoints(const QVariantMap& points);
  FaceAdjustmentPoints cameraPoints() const;
  QVariantMap cameraPointsValue() const { return LooksRegions::value(cameraPoints()); }
  FaceAdjustmentPoints simulatedDots() const;
  QVariantMap simulatedDotsValue() const { return LooksRegions::value(simulatedDots()); }
  int selectedRegion() const {
    return store_ != nullptr ? static_cast<int>(store_->state().selectedRegion) : -1;
  }

  int regionHintShowsRemaining() const { return remaining_; }
  void setRegionHintShowsRemaining(int remaining);
  bool regionHintPending() const { return hintPending_; }
  bool showsRegionHint() const { return showsHint_; }
  void setShowsRegionHint(bool shows);
  bool showsDotsBriefly() const { return briefly_; }
  QPointF regionHintAnchor() const { return hintAnchor_; }
  bool dotsHintPending() const;
  bool picksRegions() const {
    return store_ != nullptr && store_->native() != nullptr &&
           store_->native()->facePoints == nullptr;
  }

  // Opens a region's editor; without a point it points at the simulated dot when there is one.
  Q_INVOKABLE void showRegion(int region, const QVariant& point = QVariant());
  // Opens a light's editor, only while lighting with sliders, a disc and a light of that id.
  Q_INVOKABLE void showLight(const QString& lightId, const QVariant& point = QVariant());
  Q_INVOKABLE void closeEditor(const QString& editorId);
  // The popover was dismissed while it showed `editorId` (its id when it opened).
  Q_INVOKABLE void dismissEditor(const QString& editorId);
  // The simulated face is about to pick a region (engines without the face points only).
  Q_INVOKABLE void willPickRegion();
  // A click on a dot of region `region`; `points` are the dots the layer showed.
  Q_INVOKABLE void select(int region, const QVariantMap& points);
  // The dot layer asks for the hint at `anchor` (a unit point).
  Q_INVOKABLE void showHint(QPointF anchor);
  // The hint popover's content came into view.
  Q_INVOKABLE void hintShown();
  // The preview came into view.
  Q_INVOKABLE void appeared();

 signals:
  void inputsChanged();
  void editorChanged();
  void awaitingChanged();
  void pointsChanged();
  void hintChanged();

 private:
  bool camera() const;
  void snapshotChanged();
  void setEditor(std::optional<LooksEditor> editor, std::optional<QPointF> point);
  void setHintPending(bool pending);
  void setAwaiting(bool awaiting);
  void setBriefly(bool on);
  void readCounter();

  QPointer<LooksLightingStore> store_;
  QPointer<FlyoutModel> flyout_;
  QMetaObject::Connection stateWatch_, faceWatch_, statusWatch_;
  std::optional<Counter> counter_;
  int step_ = -1;
  bool stepSet_ = false;
  QSizeF size_;

  std::optional<LooksEditor> editor_;
  std::optional<QPointF> editorPoint_;
  bool awaiting_ = false;
  FaceAdjustmentPoints simulated_;
  int remaining_ = kHintShows;
  bool hintPending_ = false;
  bool showsHint_ = false;
  bool briefly_ = false;
  uint64_t brief_ = 0;  // the running flash's number; a newer one cancels it
  QPointF hintAnchor_{0.5, 0.5};

  // The snapshot values the reactions compare against.
  struct Seen {
    qint64 revision = 0;
    qint64 selectedRegion = -1;
    QStringList discIds;
    QString source;
    qint64 successfulMeasurements = 0;
  };
  std::optional<Seen> seen_;
};

}  // namespace lumora::app
