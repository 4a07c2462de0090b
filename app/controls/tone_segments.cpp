#include "app/controls/tone_segments.h"

#include <QQmlEngine>

#include "app/controls/all_lights_glyph.h"
#include "app/controls/connectivity_glyph_item.h"
#include "app/controls/light_type_icon.h"
#include "app/controls/symbol_icon.h"

namespace lumora::app {

QList<ToneSegment> toneSegments(const QList<ToneOption>& tones) {
  QList<ToneSegment> out;
  for (const ToneOption& tone : tones) {
    ToneGlyph glyph = ToneGlyph::temperature;
    switch (tone.control) {
      case ToneControl::temperature:
        glyph = ToneGlyph::temperature;
        break;
      case ToneControl::hue:
        glyph = tone.colourAccurate ? ToneGlyph::colour : ToneGlyph::washedColour;
        break;
      case ToneControl::rgbw:
        glyph = ToneGlyph::rgbw;
        break;
    }
    out.push_back({glyph, tone.label, tone.id});
  }
  if (tones.isEmpty()) out.push_back({ToneGlyph::plainOn, QStringLiteral("On"), QString()});
  out.push_back({ToneGlyph::off, QStringLiteral("Off"), std::nullopt});
  return out;
}

int selectedToneSegment(const QList<ToneSegment>& segments, bool isOn, const QString& toneId) {
  if (!isOn) return int(segments.size()) - 1;
  for (int i = 0; i < segments.size(); ++i) {
    if (segments[i].toneId && *segments[i].toneId == toneId) return i;
  }
  for (int i = 0; i < segments.size(); ++i) {
    if (segments[i].toneId) return i;
  }
  return -1;
}

void ToneSelector::setLight(QObject* light) {
  auto* next = qobject_cast<NativeLight*>(light);
  if (next == light_) return;
  if (light_ != nullptr) disconnect(light_, nullptr, this, nullptr);
  light_ = next;
  if (light_ != nullptr) {
    connect(light_, &NativeLight::tonesChanged, this, &ToneSelector::update);
    connect(light_, &NativeLight::toneIdChanged, this, &ToneSelector::update);
    connect(light_, &NativeLight::isOnChanged, this, &ToneSelector::update);
  }
  emit lightChanged();
  update();
}

void ToneSelector::update() {
  const QList<ToneSegment> next =
      light_ != nullptr ? toneSegments(light_->tones()) : QList<ToneSegment>{};
  if (next != segments_) {
    segments_ = next;
    ++rebuilds_;
    emit segmentsChanged();
  }
  const int selected =
      light_ != nullptr ? selectedToneSegment(segments_, light_->isOn(), light_->toneId()) : -1;
  if (selected != selected_) {
    selected_ = selected;
    emit selectionChanged();
  }
}

QVariantList ToneSelector::segmentsForQml() const {
  QVariantList out;
  for (const ToneSegment& s : segments_) {
    out.push_back(
        QVariantMap{{QStringLiteral("glyph"), int(s.glyph)},
                    {QStringLiteral("tooltip"), s.tooltip},
                    {QStringLiteral("toneId"), s.toneId ? QVariant(*s.toneId) : QVariant()}});
  }
  return out;
}

void ToneSelector::choose(int index, bool enabled) {
  if (!enabled || index < 0 || index >= segments_.size()) return;
  const std::optional<QString> toneId = segments_[index].toneId;
  if (choosesForItself_) {
    emit chosen(toneId ? QVariant(*toneId) : QVariant());
    return;
  }
  if (light_ == nullptr) return;
  if (!toneId) {
    light_->setIsOn(false);
  } else if (toneId->isEmpty()) {
    light_->setIsOn(true);
  } else {
    light_->selectTone(*toneId);
  }
}

ToneGlyphItem::ToneGlyphItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  connect(this, &ToneGlyphItem::changed, this, [this] { update(); });
}

void ToneGlyphItem::paint(QPainter* painter) {
  drawToneGlyph(*painter, static_cast<ToneGlyph>(glyph_), std::min(width(), height()), dark_,
                selected_);
}

}  // namespace lumora::app
