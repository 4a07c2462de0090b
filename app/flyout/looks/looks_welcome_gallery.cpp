/*
 * Cycles through the example looks on the store's clock and says when their sample markers show.
 * select calls restart, and the timer set by restart calls select for the next example, which
 * keeps the cycle going. Timers are not cancelled: each restart takes a new run number, and a
 * callback from an older run sees that and does nothing. While QML is still creating the object,
 * the setters only store their values, and componentComplete starts the first run.
 */
#include "app/flyout/looks/looks_welcome_gallery.h"

#include <QColor>
#include <cmath>

namespace lumora::app {
namespace {

struct Sample {
  double fx, fy, dx, dy, diameter;
  QColor swatch, line;
};

// Rows share their order with kDescriptions and kPlain, so a new example needs an entry in all
// three and a higher kExamples.
const Sample kSamples[3][3] = {
    {{0.5, 0.205, 0.27, 0.17, 18, QColor(224, 178, 155), QColor(239, 214, 202)},
     {0.431, 0.435, 0.19, 0.66, 22, QColor(236, 208, 196), QColor(245, 230, 224)},
     {0.57, 0.435, 0.825, 0.58, 20, QColor(183, 128, 102), QColor(217, 188, 174)}},
    {{0.455, 0.405, 0.17, 0.39, 22, QColor(197, 117, 67), QColor(224, 182, 155)},
     {0.516, 0.58, 0.3, 0.8, 18, QColor(237, 181, 125), QColor(245, 216, 186)},
     {0.564, 0.404, 0.855, 0.61, 20, QColor(236, 172, 111), QColor(245, 211, 179)}},
    {{0.53, 0.205, 0.74, 0.14, 20, QColor(121, 181, 157), QColor(184, 216, 203)},
     {0.431, 0.422, 0.205, 0.53, 18, QColor(21, 25, 15), QColor(131, 133, 128)},
     {0.563, 0.423, 0.79, 0.7, 22, QColor(110, 176, 174), QColor(178, 213, 212)}},
};

const char* const kDescriptions[3] = {
    "Neutral daylight with samples from the forehead and both cheeks",
    "Soft warm light with samples from both cheeks and the chin",
    "Teal light with samples from the forehead and both cheeks"};
const char* const kPlain[3] = {"Neutral daylight", "Soft warm light", "Teal light"};

}  // namespace

void LooksWelcomeGallery::componentComplete() {
  building_ = false;
  emit changed();
  restart();
}

void LooksWelcomeGallery::setStore(LooksLightingStore* store) {
  if (store == store_) return;
  store_ = store;
  if (building_) return;
  emit changed();
  restart();
}

void LooksWelcomeGallery::setShowSamples(bool on) {
  if (on == showSamples_) return;
  showSamples_ = on;
  // Selecting the same example again gives it a fresh dwell under the new setting.
  if (!building_) select(selected_);
}

void LooksWelcomeGallery::setReduceMotion(bool on) {
  if (on == reduceMotion_) return;
  reduceMotion_ = on;
  if (building_) return;
  if (on) {
    // Reducing motion counts as a pause that outlasts it: when it is turned off again, playback_
    // is still false unless play was pressed meanwhile.
    playback_ = false;
    sampleStart_.reset();
    emit changed();
    restart();
  } else if (playing()) {
    select(selected_);
  } else {
    emit changed();
  }
}

bool LooksWelcomeGallery::markersShown() const {
  if (!showSamples_) return false;
  // While playing with motion, markers show only as long as sampleStart_ is set, the first 3 of
  // every 5 seconds.
  return !playing() || reduceMotion_ || sampleStart_.has_value();
}

QString LooksWelcomeGallery::description() const {
  return QString::fromUtf8(markersShown() ? kDescriptions[selected_] : kPlain[selected_]);
}

void LooksWelcomeGallery::select(int index) {
  if (index < 0 || index >= kExamples) return;
  // Cleared before changed is emitted, so the new example is not drawn at the old one's sample
  // time.
  sampleStart_.reset();
  selected_ = index;
  ++dwell_;
  emit changed();
  restart();
}

void LooksWelcomeGallery::togglePlayback() {
  // Inverts the effective state, so the first press works even while reduceMotion_ alone decides.
  playback_ = !playing();
  sampleStart_.reset();
  emit changed();
  restart();
}

void LooksWelcomeGallery::after(int64_t ms, std::function<void()> work) {
  if (store_ != nullptr && store_->clock() != nullptr) store_->clock()->after(ms, this, work);
}

void LooksWelcomeGallery::restart() {
  // Counted up even when nothing gets scheduled below, so a pause outdates waiting callbacks as
  // well.
  const quint64 run = ++run_;
  if (!playing() || store_ == nullptr || store_->clock() == nullptr) return;
  const int key = dwell_;
  // A later restart, a new selection or a pause outdates this run.
  auto current = [this, run, key] { return run == run_ && playing() && dwell_ == key; };
  auto next = [this, current] {
    if (current()) select((selected_ + 1) % kExamples);
  };
  // Either way an example lasts 5 seconds: 3000 ms with markers and 2000 ms without, or one wait
  // of 5000.
  if (showSamples_ && !reduceMotion_) {
    sampleStart_ = store_->clock()->monotonicMs();
    emit changed();
    after(3000, [this, current, next] {
      if (!current()) return;
      sampleStart_.reset();
      emit changed();
      after(2000, next);
    });
  } else {
    after(5000, next);
  }
}

double LooksWelcomeGallery::sampleTime() const {
  if (!animates() || store_ == nullptr || store_->clock() == nullptr) return 2.6;
  return static_cast<double>(store_->clock()->monotonicMs() - *sampleStart_) / 1000.0;
}

// Slow at both ends: 0.25 gives 0.125, 0.75 gives 0.875. NaN counts as 0.
double LooksWelcomeGallery::ease(double p) {
  if (std::isnan(p) || p < 0) return 0;
  if (p >= 1) return 1;
  if (p < 0.5) return 2 * p * p;
  return 1 - 2 * (1 - p) * (1 - p);
}

// At 2.8 the fade is halfway and gives 0.5; the clamping in ease holds 1 before it and 0 after.
double LooksWelcomeGallery::markerOpacity(double t) { return 1 - ease((t - 2.6) / 0.4); }

QVariantList LooksWelcomeGallery::samples(int example) const {
  QVariantList out;
  if (example < 0 || example >= kExamples) return out;
  for (const Sample& s : kSamples[example]) {
    out.push_back(QVariantMap{{QStringLiteral("fx"), s.fx},
                              {QStringLiteral("fy"), s.fy},
                              {QStringLiteral("dx"), s.dx},
                              {QStringLiteral("dy"), s.dy},
                              {QStringLiteral("diameter"), s.diameter},
                              {QStringLiteral("swatch"), s.swatch},
                              {QStringLiteral("line"), s.line}});
  }
  return out;
}

}  // namespace lumora::app
