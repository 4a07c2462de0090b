// The welcome page's gallery of three example looks: which one shows, the play and pause choice,
// the five-second advance and when the sample markers animate. It runs on the Looks store's
// clock, so tests drive it on virtual time.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

class LooksWelcomeGallery : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(lumora::app::LooksLightingStore* store READ store WRITE setStore NOTIFY changed)
  Q_PROPERTY(bool showSamples READ showSamples WRITE setShowSamples NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
  Q_PROPERTY(int selected READ selected NOTIFY changed)
  Q_PROPERTY(bool playing READ playing NOTIFY changed)
  Q_PROPERTY(bool markersShown READ markersShown NOTIFY changed)
  // The markers are drawn moving (from the start of the sample animation) rather than still.
  Q_PROPERTY(bool animates READ animates NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)

 public:
  static constexpr int kExamples = 3;

  using QObject::QObject;

  LooksLightingStore* store() const { return store_; }
  void setStore(LooksLightingStore* store);
  bool showSamples() const { return showSamples_; }
  void setShowSamples(bool on);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool on);
  int selected() const { return selected_; }
  bool playing() const { return playback_.value_or(!reduceMotion_); }
  bool markersShown() const;
  bool animates() const { return playing() && !reduceMotion_ && sampleStart_.has_value(); }
  QString description() const;

  Q_INVOKABLE void select(int index);
  Q_INVOKABLE void togglePlayback();
  // Seconds into the sample animation; 2.6 (every marker complete) when drawn still.
  Q_INVOKABLE double sampleTime() const;
  // The markers' opacity at `t`: they fade out between 2.6 and 3 seconds.
  Q_INVOKABLE static double markerOpacity(double t);
  Q_INVOKABLE static double ease(double p);
  // {name, image, face: [x, y], dot: [x, y], diameter, swatch, line} of each example's samples.
  Q_INVOKABLE QVariantList samples(int example) const;

  // Made from QML, the properties it is created with are where it starts, not changes: a
  // gallery created while motion is reduced has made no play or pause choice.
  void classBegin() override { building_ = true; }
  void componentComplete() override;

 signals:
  void changed();

 private:
  // Restarts the advance for the current key (a new dwell, or playback changed).
  void restart();
  void after(int64_t ms, std::function<void()> work);

  QPointer<LooksLightingStore> store_;
  bool showSamples_ = false;
  bool reduceMotion_ = false;
  int selected_ = 0;
  int dwell_ = 0;
  std::optional<bool> playback_;
  std::optional<int64_t> sampleStart_;
  quint64 run_ = 0;
  bool building_ = false;
};

}  // namespace lumora::app
