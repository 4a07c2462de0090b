/*
 * Reads the engine's effects once, at construction, and keeps every curve next to its mirrored
 * form, so a preview only picks a list and interpolates. Calls about a light first turn the
 * QObject into a live engine handle, where -1 means there is none. Functions in the engine's table
 * are optional: a missing one yields an empty, zero or false answer.
 */
#include "app/stores/effect_store.h"

#include <QVariantMap>

#include "app/stores/native_light.h"

namespace lumora::app {
namespace {

// A null object, one of another type and a light without a live handle all give -1. Zero is a
// valid handle, so callers test for a negative number.
int32_t handleOf(QObject* object) {
  auto* light = qobject_cast<NativeLight*>(object);
  if (light == nullptr) return -1;
  return light->liveHandle().value_or(-1);
}

// Takes over the engine's string: it is copied first and then given back to the engine, so the
// pointer must not be used afterwards.
QString takeText(const NativeLib& lib, char* text) {
  if (text == nullptr) return {};
  QString out = QString::fromUtf8(text);
  lib.table().lm_string_free(text);
  return out;
}

}  // namespace

double EffectItem::level(double t) const {
  if (keyframes.isEmpty()) return 0;
  if (t <= keyframes.first().at) return keyframes.first().level;
  for (qsizetype i = 1; i < keyframes.size(); ++i) {
    const EffectKeyframe& prev = keyframes[i - 1];
    const EffectKeyframe& next = keyframes[i];
    // Stops at the first keyframe at or after t. Where two share a time, the earlier one wins:
    // with 0.3 and 0.9 both at 0.5, t = 0.5 gives 0.3.
    if (next.at < t) continue;
    const double span = next.at - prev.at;
    if (span <= 0) return next.level;
    return prev.level + (next.level - prev.level) * (t - prev.at) / span;
  }
  return keyframes.last().level;
}

EffectItem EffectItem::mirrored() const {
  EffectItem out = *this;
  const auto negateAll = [&] {
    for (EffectKeyframe& k : out.keyframes) k.level = -k.level;
    return out;
  };
  const bool swingsDown = std::any_of(keyframes.begin(), keyframes.end(),
                                      [](const EffectKeyframe& k) { return k.level < 0; });
  // Without a level below zero there is no second direction to drop, so the whole curve is negated
  // and keeps its times.
  if (!swingsDown) return negateAll();
  for (qsizetype k = 1; k < keyframes.size(); ++k) {
    // Looks for the first return to zero from a level other than zero, which ends the first swing.
    if (keyframes[k].level != 0 || keyframes[k - 1].level == 0) continue;
    const double end = keyframes[k].at;
    // A swing that ends at time 0 has no length to stretch, and dividing by it would fail.
    if (end <= 0) break;
    // The first swing, stretched over the whole duration.
    out.keyframes.clear();
    // Dividing by the end time makes the last kept keyframe land on 1. With end = 0.5, a peak of 1
    // at 0.25 becomes -1 at 0.5. The duration stays, so the swing plays slower.
    for (qsizetype j = 0; j <= k; ++j)
      out.keyframes.push_back({keyframes[j].at / end, -keyframes[j].level});
    return out;
  }
  return negateAll();
}

const QList<EffectSwatch>& EffectStore::swatchList() {
  static const QList<EffectSwatch> list = {
      {QStringLiteral("Red"), 0xFFFF383C},    {QStringLiteral("Orange"), 0xFFFF8D28},
      {QStringLiteral("Yellow"), 0xFFFFCC00}, {QStringLiteral("Green"), 0xFF34C759},
      {QStringLiteral("Teal"), 0xFF00C8B3},   {QStringLiteral("Cyan"), 0xFF00C0E8},
      {QStringLiteral("Indigo"), 0xFF6155F5},
  };
  return list;
}

EffectStore::EffectStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  const auto& t = lib_.table();
  if (t.lm_effect_count == nullptr) return;
  const int32_t n = t.lm_effect_count();
  for (int32_t i = 0; i < n; ++i) {
    EffectItem item;
    item.id = t.lm_effect_id != nullptr ? takeText(lib_, t.lm_effect_id(i)) : QString();
    // Skipped effects leave no gap, so an index into the store can be lower than the engine's own.
    if (item.id.isEmpty()) continue;
    const int32_t points = t.lm_effect_point_count != nullptr ? t.lm_effect_point_count(i) : 0;
    for (int32_t j = 0; j < points; ++j) {
      item.keyframes.push_back(
          {t.lm_effect_point_at != nullptr ? t.lm_effect_point_at(i, j) : 0.0,
           t.lm_effect_point_level != nullptr ? t.lm_effect_point_level(i, j) : 0.0});
    }
    item.name = t.lm_effect_name != nullptr ? takeText(lib_, t.lm_effect_name(i)) : QString();
    item.duration = t.lm_effect_duration_ms != nullptr ? t.lm_effect_duration_ms(i) / 1000.0 : 0.0;
    effects_.push_back(item);
    // Added in step with effects_, so one index serves both lists and levelAt needs a single
    // bounds check.
    mirrored_.push_back(item.mirrored());
  }
}

QVariantList EffectStore::effectsForView() const {
  QVariantList out;
  for (const EffectItem& e : effects_) {
    out.push_back(QVariantMap{{QStringLiteral("id"), e.id},
                              {QStringLiteral("name"), e.name},
                              {QStringLiteral("duration"), e.duration}});
  }
  return out;
}

QVariantList EffectStore::swatchesForView() const {
  QVariantList out;
  for (const EffectSwatch& s : swatchList()) {
    out.push_back(QVariantMap{{QStringLiteral("name"), s.name},
                              {QStringLiteral("argb"), QVariant::fromValue<uint>(s.argb)}});
  }
  return out;
}

bool EffectStore::canShowColour(QObject* object) const {
  auto* light = qobject_cast<NativeLight*>(object);
  if (light == nullptr) return false;
  const QList<ToneOption>& tones = light->tones();
  return std::any_of(tones.begin(), tones.end(),
                     [](const ToneOption& t) { return t.control == ToneControl::hue; });
}

bool EffectStore::canPlay(QObject* light) const {
  const auto can = lib_.table().lm_light_can_play_effect;
  const int32_t handle = handleOf(light);
  return can != nullptr && handle >= 0 && can(handle) != 0;
}

bool EffectStore::runsDownward(QObject* light) const {
  const auto down = lib_.table().lm_light_effect_runs_downward;
  const int32_t handle = handleOf(light);
  return down != nullptr && handle >= 0 && down(handle) != 0;
}

double EffectStore::levelAt(int index, bool mirrored, double t) const {
  if (index < 0 || index >= effects_.size()) return 0;
  return (mirrored ? mirrored_ : effects_)[index].level(t);
}

void EffectStore::play(QObject* light, const QString& effectId, uint colourARGB) const {
  const int32_t handle = handleOf(light);
  if (handle < 0) return;
  lib_.lightPlayEffect(handle, effectId, colourARGB);
  // Tells that the play was handed over, not that the light obeyed; without a live handle neither
  // the call nor the signal happens.
  emit played(handle, effectId, colourARGB);
}

uint EffectStore::unlitColour() const {
  const auto unlit = lib_.table().lm_icon_unlit_color;
  return unlit != nullptr ? unlit() : 0;
}

}  // namespace lumora::app
