/*
 * Keeps a local copy of one light's values, so that views read fields and the engine is asked only
 * at construction or on refresh. An object is either an engine light, read by handle, or a draft
 * row, which copies its traits from another light and takes its adjustable values from a scene
 * draft. Setters publish the new value first and then write it to the engine or the draft. Writes
 * to an engine light go through liveHandle, because a handle can come to mean another light while
 * the id stays the same.
 */
#include "app/stores/native_light.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

namespace lumora::app {
namespace {

// Set in a group's handle. Groups are looked up by lm_group_handle, lights by a scan of the list.
constexpr int32_t kGroupBit = 1 << 30;

// Clamps before scaling and rounds to the nearest step: 0.5 gives 127.5 and so 128, and 1.2 gives
// 255.
int componentOf(double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255)); }

}  // namespace

// Packs alpha, red, green and blue from the top byte down, so opaque red is 0xFFFF0000. An invalid
// colour becomes opaque white.
uint32_t argbOf(const QColor& colour) {
  const QColor srgb = colour.toRgb();
  if (!srgb.isValid()) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(componentOf(srgb.alphaF())) << 24 |
         static_cast<uint32_t>(componentOf(srgb.redF())) << 16 |
         static_cast<uint32_t>(componentOf(srgb.greenF())) << 8 |
         static_cast<uint32_t>(componentOf(srgb.blueF()));
}

// The inverse of argbOf: each byte is divided by 255, so 128 becomes about 0.502 and rounds back
// to 128.
QColor colourFromArgb(uint32_t argb) {
  return QColor::fromRgbF(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f,
                          (argb & 0xFF) / 255.0f, (argb >> 24) / 255.0f);
}

NativeLight::NativeLight(int32_t handle, const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib), handle_(handle) {
  // The active tone is worked out from the tone list and the tone id, and the range from its two
  // limits, so a change to either part must also announce the derived value.
  connect(this, &NativeLight::tonesChanged, this, &NativeLight::activeToneChanged);
  connect(this, &NativeLight::toneIdChanged, this, &NativeLight::activeToneChanged);
  connect(this, &NativeLight::minTemperatureKChanged, this, &NativeLight::temperatureRangeChanged);
  connect(this, &NativeLight::maxTemperatureKChanged, this, &NativeLight::temperatureRangeChanged);
  // Plain assignments instead of publish, since no view can be connected yet. With no engine
  // loaded, the read helpers give empty text and zeros.
  id_ = readText(PropId::id);
  name_ = readText(PropId::name);
  serial_ = readText(PropId::serial);
  model_ = readText(PropId::model);
  // A number that matches no Connectivity case counts as onScreen.
  connectivity_ = connectivityFrom(readInt(PropId::connectivity)).value_or(Connectivity::onScreen);
  canRename_ = readFlag(PropId::canRename);
  canRemove_ = readFlag(PropId::canRemove);
  icon_ = readInt(PropId::icon);
  supportsShape_ = readFlag(PropId::supportsShape);
  supportsHdr_ = readFlag(PropId::supportsHdr);
  supportsBacklight_ = readFlag(PropId::supportsBacklight);
  supportsZOrder_ = readFlag(PropId::supportsZOrder);
  minTemperatureK_ = readDouble(PropId::minTemperatureK);
  maxTemperatureK_ = readDouble(PropId::maxTemperatureK);
  hasTint_ = readFlag(PropId::hasTint);
  hasRgbw_ = readFlag(PropId::hasRgbw);
  hasSaturation_ = readFlag(PropId::hasSaturation);
  hasReadback_ = readFlag(PropId::hasReadback);
  isOn_ = readFlag(PropId::isOn);
  powerState_ = readInt(PropId::powerState);
  brightness_ = readDouble(PropId::brightness);
  size_ = readDouble(PropId::size);
  temperature_ = readDouble(PropId::temperature);
  tint_ = readDouble(PropId::tint);
  rgbwRed_ = readDouble(PropId::rgbwRed);
  rgbwGreen_ = readDouble(PropId::rgbwGreen);
  rgbwBlue_ = readDouble(PropId::rgbwBlue);
  rgbwWhite_ = readDouble(PropId::rgbwWhite);
  hue_ = readDouble(PropId::hue);
  saturation_ = readDouble(PropId::saturation);
  colourARGB_ = readColour(PropId::colour);
  swatchARGB_ = readColour(PropId::swatch);
  availability_ = readInt(PropId::availability);
  tones_ = lib_.tones(handle_);
  toneId_ = readText(PropId::toneId);
}

NativeLight::NativeLight(const QString& draftId, const NativeLight& light, const NativeLib& lib,
                         QObject* parent)
    : QObject(parent), lib_(lib), handle_(light.handle_) {
  connect(this, &NativeLight::tonesChanged, this, &NativeLight::activeToneChanged);
  connect(this, &NativeLight::toneIdChanged, this, &NativeLight::activeToneChanged);
  // Must be set before reloadDraftValues, which returns at once without it. The draft's id and the
  // light's id together address this row in every draft call.
  draftRow_ = DraftRow{draftId, light.id_};
  // canRename_ and canRemove_ are not copied; rename and remove do nothing on a draft row.
  id_ = light.id_;
  name_ = light.name_;
  serial_ = light.serial_;
  model_ = light.model_;
  connectivity_ = light.connectivity_;
  icon_ = light.icon_;
  supportsShape_ = light.supportsShape_;
  supportsHdr_ = light.supportsHdr_;
  supportsBacklight_ = light.supportsBacklight_;
  supportsZOrder_ = light.supportsZOrder_;
  minTemperatureK_ = light.minTemperatureK_;
  maxTemperatureK_ = light.maxTemperatureK_;
  hasTint_ = light.hasTint_;
  hasRgbw_ = light.hasRgbw_;
  hasSaturation_ = light.hasSaturation_;
  hasReadback_ = light.hasReadback_;
  tones_ = light.tones_;
  availability_ = light.availability_;
  swatchARGB_ = light.swatchARGB_;
  reloadDraftValues();
}

// Reads all the adjustable values again, so that anything a single write moved elsewhere in the
// draft shows too. Does nothing on an engine light.
void NativeLight::reloadDraftValues() {
  if (!draftRow_) return;
  const QString& draft = draftRow_->draft;
  const QString& light = draftRow_->light;
  const bool on = lib_.sceneDraftGetInt(draft, light, PropId::isOn) != 0;
  publish(isOn_, on, &NativeLight::isOnChanged);
  // A draft stores only on or off, so the power state is derived from it: 1 for on, 0 for off.
  publish(powerState_, on ? 1 : 0, &NativeLight::powerStateChanged);
  for (const PropId p : {PropId::brightness, PropId::size, PropId::temperature, PropId::tint,
                         PropId::hue, PropId::saturation, PropId::rgbwRed, PropId::rgbwGreen,
                         PropId::rgbwBlue, PropId::rgbwWhite}) {
    void (NativeLight::*signal)() = nullptr;
    // Every property in this list has a case in doubleField, so the pointer is not null; one added
    // here needs a case there as well.
    double* field = doubleField(p, &signal);
    publish(*field, lib_.sceneDraftGetDouble(draft, light, p), signal);
  }
  publish(colourARGB_, static_cast<uint>(lib_.sceneDraftGetColor(draft, light, PropId::colour)),
          &NativeLight::colourARGBChanged);
  publish(toneId_, lib_.sceneDraftGetString(draft, light, PropId::toneId),
          &NativeLight::toneIdChanged);
}

QString NativeLight::readText(PropId p) const {
  if (!lib_.isLoaded()) return {};
  const auto& t = lib_.table();
  char* text = t.lm_light_get_string(handle_, keyOf(p));
  if (text == nullptr) return {};
  // Copies the text, so the engine's buffer can be freed before returning.
  QString out = QString::fromUtf8(text);
  if (t.lm_string_free != nullptr) t.lm_string_free(text);
  return out;
}

int32_t NativeLight::readInt(PropId p) const {
  return lib_.isLoaded() ? lib_.table().lm_light_get_int(handle_, keyOf(p)) : 0;
}

double NativeLight::readDouble(PropId p) const {
  return lib_.isLoaded() ? lib_.table().lm_light_get_double(handle_, keyOf(p)) : 0.0;
}

uint32_t NativeLight::readColour(PropId p) const {
  return lib_.isLoaded() ? lib_.table().lm_light_get_color(handle_, keyOf(p)) : 0u;
}

// An id that matches no tone falls back to the first: with tones "white" and "colour" and an empty
// id, the answer is "white". There is none only when the list is empty.
std::optional<ToneOption> NativeLight::activeTone() const {
  if (tones_.isEmpty()) return std::nullopt;
  for (const ToneOption& t : tones_) {
    if (t.id == toneId_) return t;
  }
  return tones_.first();
}

QString NativeLight::activeToneControl() const {
  const auto tone = activeTone();
  if (!tone) return {};
  switch (tone->control) {
    case ToneControl::temperature:
      return QStringLiteral("temperature");
    case ToneControl::hue:
      return QStringLiteral("hue");
    case ToneControl::rgbw:
      return QStringLiteral("rgbw");
  }
  return {};
}

// Equal or reversed limits, such as the 0 and 0 read when no engine is loaded, give 2000 to 10000,
// so callers get a range with some width.
std::pair<double, double> NativeLight::temperatureRange() const {
  if (minTemperatureK_ < maxTemperatureK_) return {minTemperatureK_, maxTemperatureK_};
  return {2000.0, 10000.0};
}

// 2 gives no phrase, 1 gives connecting, and any other number counts as offline. The leading comma
// lets the phrase follow other text.
QString NativeLight::availabilityPhrase() const {
  if (availability_ == 2) return {};
  if (availability_ == 1) return QStringLiteral(", connecting…");
  return QStringLiteral(", offline");
}

// Finds the field and the change signal of a property held as a double. For any other property it
// returns null and leaves the signal untouched, which is how refresh knows to try its own switch.
double* NativeLight::doubleField(PropId p, void (NativeLight::** signal)()) {
  switch (p) {
// Builds the signal's name from the property's: brightness needs a signal called
// brightnessChanged.
#define LM_FIELD(prop, field)              \
  case PropId::prop:                       \
    *signal = &NativeLight::prop##Changed; \
    return &field;
    LM_FIELD(minTemperatureK, minTemperatureK_)
    LM_FIELD(maxTemperatureK, maxTemperatureK_)
    LM_FIELD(brightness, brightness_)
    LM_FIELD(size, size_)
    LM_FIELD(temperature, temperature_)
    LM_FIELD(tint, tint_)
    LM_FIELD(rgbwRed, rgbwRed_)
    LM_FIELD(rgbwGreen, rgbwGreen_)
    LM_FIELD(rgbwBlue, rgbwBlue_)
    LM_FIELD(rgbwWhite, rgbwWhite_)
    LM_FIELD(hue, hue_)
    LM_FIELD(saturation, saturation_)
#undef LM_FIELD
    default:
      return nullptr;
  }
}

void NativeLight::refresh(PropId property) {
  // A draft row's values come from the draft, so news about the engine's light must not overwrite
  // them.
  if (draftRow_) return;
  void (NativeLight::*signal)() = nullptr;
  if (double* field = doubleField(property, &signal)) {
    publish(*field, readDouble(property), signal);
    return;
  }
  switch (property) {
    case PropId::name:
      publish(name_, readText(property), &NativeLight::nameChanged);
      break;
    case PropId::availability:
      publish(availability_, static_cast<int>(readInt(property)),
              &NativeLight::availabilityChanged);
      break;
    case PropId::hasReadback:
      publish(hasReadback_, readFlag(property), &NativeLight::hasReadbackChanged);
      break;
    case PropId::isOn:
      publish(isOn_, readFlag(property), &NativeLight::isOnChanged);
      break;
    case PropId::powerState:
      publish(powerState_, static_cast<int>(readInt(property)), &NativeLight::powerStateChanged);
      break;
    case PropId::colour:
      publish(colourARGB_, static_cast<uint>(readColour(property)),
              &NativeLight::colourARGBChanged);
      break;
    case PropId::swatch:
      publish(swatchARGB_, static_cast<uint>(readColour(property)),
              &NativeLight::swatchARGBChanged);
      break;
    case PropId::toneId:
      publish(toneId_, readText(property), &NativeLight::toneIdChanged);
      break;
    case PropId::tones:
      publish(tones_, lib_.tones(handle_), &NativeLight::tonesChanged);
      break;
    case PropId::hasTint:
      publish(hasTint_, readFlag(property), &NativeLight::hasTintChanged);
      break;
    case PropId::hasRgbw:
      publish(hasRgbw_, readFlag(property), &NativeLight::hasRgbwChanged);
      break;
    case PropId::hasSaturation:
      publish(hasSaturation_, readFlag(property), &NativeLight::hasSaturationChanged);
      break;
    default:
      break;  // fixed for the object's life
  }
}

// The handle that means this light now, or none when it is gone, in which case callers skip the
// write instead of reaching another light. If the light at handle 0 goes and this one moves from 1
// to 0, the id read at 1 no longer matches, the scan finds it at 0, and 0 is kept.
std::optional<int32_t> NativeLight::liveHandle() {
  if (!lib_.isLoaded() || id_.isEmpty()) return std::nullopt;
  if (readText(PropId::id) == id_) return handle_;
  const auto& t = lib_.table();
  const QByteArray id = id_.toUtf8();
  std::optional<int32_t> found;
  if ((handle_ & kGroupBit) != 0) {
    if (t.lm_group_handle != nullptr) {
      const int32_t h = t.lm_group_handle(id.constData());
      if (h >= 0) found = h;
    }
  } else {
    const int32_t n = t.lm_light_count();
    // The test on found ends the scan after the first match, once that pass has freed its text.
    for (int32_t h = 0; h < n && !found; ++h) {
      char* text = t.lm_light_get_string(h, keyOf(PropId::id));
      if (text != nullptr && id == text) found = h;
      if (text != nullptr && t.lm_string_free != nullptr) t.lm_string_free(text);
    }
  }
  // Remembered for later reads and for the quick check above; when nothing is found the old handle
  // stays.
  if (found) handle_ = *found;
  return found;
}

void NativeLight::setIsOn(bool on) {
  // Published before the write, so views change at once, even if the light turns out to be gone.
  publish(isOn_, on, &NativeLight::isOnChanged);
  if (draftRow_) {
    lib_.sceneDraftSetInt(draftRow_->draft, draftRow_->light, PropId::isOn, on ? 1 : 0);
    reloadDraftValues();
    return;
  }
  if (const auto h = liveHandle()) lib_.table().lm_light_set_int(*h, keyOf(PropId::isOn), on);
}

void NativeLight::selectTone(const QString& toneId) {
  publish(toneId_, toneId, &NativeLight::toneIdChanged);
  // Choosing a tone also shows the light as on. For a draft row, the reload below then replaces
  // both values with what the draft holds.
  publish(isOn_, true, &NativeLight::isOnChanged);
  if (draftRow_) {
    lib_.sceneDraftSelectTone(draftRow_->draft, draftRow_->light, toneId);
    reloadDraftValues();
    return;
  }
  if (const auto h = liveHandle()) lib_.selectTone(*h, toneId);
}

void NativeLight::setDouble(PropId property, double value) {
  void (NativeLight::*signal)() = nullptr;
  double* field = doubleField(property, &signal);
  // A property without a double field is ignored: nothing is published or written.
  if (field == nullptr) return;
  publish(*field, value, signal);
  if (draftRow_) {
    lib_.sceneDraftSetDouble(draftRow_->draft, draftRow_->light, property, value);
    // If the draft kept a different number from the one given, this puts the kept one on show.
    reloadDraftValues();
    return;
  }
  if (const auto h = liveHandle()) lib_.table().lm_light_set_double(*h, keyOf(property), value);
}

// Does not touch name_; the new name shows through refresh or showName.
void NativeLight::rename(const QString& name) {
  if (draftRow_) return;
  if (const auto h = liveHandle()) lib_.rename(*h, name);
}

// Changes only the name on show and tells the engine nothing; a later refresh of the name replaces
// it.
void NativeLight::showName(const QString& name) { publish(name_, name, &NativeLight::nameChanged); }

// Asks the engine to drop the light; this object itself is not deleted here.
void NativeLight::remove() {
  if (draftRow_) return;
  if (const auto h = liveHandle(); h && lib_.table().lm_light_remove != nullptr) {
    lib_.table().lm_light_remove(*h);
  }
}

}  // namespace lumora::app
