// The app's observable copy of one engine light or group, bound to its engine handle. It reads
// every property once at creation and one property again on each change the engine reports;
// writes publish the requested value at once and then go to the engine.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/engine/native_lib.h"
#include "app/engine/prop_id.h"
#include "app/engine/tone_option.h"

namespace lumora::app {

// 0xAARRGGBB colour words to and from QColor (sRGB; an invalid colour gives opaque white).
uint32_t argbOf(const QColor& colour);
QColor colourFromArgb(uint32_t argb);

class NativeLight : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(NativeLight)
  QML_UNCREATABLE("lights come from the light store")
  Q_PROPERTY(int handle READ handle CONSTANT)
  Q_PROPERTY(QString id READ id CONSTANT)
  Q_PROPERTY(QString name READ name NOTIFY nameChanged)
  Q_PROPERTY(int connectivity READ connectivityRaw CONSTANT)
  Q_PROPERTY(QString serial READ serial CONSTANT)
  Q_PROPERTY(QString model READ model CONSTANT)
  Q_PROPERTY(bool canRename READ canRename CONSTANT)
  Q_PROPERTY(bool canRemove READ canRemove CONSTANT)
  Q_PROPERTY(int icon READ icon CONSTANT)
  Q_PROPERTY(bool supportsShape READ supportsShape CONSTANT)
  Q_PROPERTY(bool supportsHdr READ supportsHdr CONSTANT)
  Q_PROPERTY(bool supportsBacklight READ supportsBacklight CONSTANT)
  Q_PROPERTY(bool supportsZOrder READ supportsZOrder CONSTANT)
  Q_PROPERTY(double minTemperatureK READ minTemperatureK NOTIFY minTemperatureKChanged)
  Q_PROPERTY(double maxTemperatureK READ maxTemperatureK NOTIFY maxTemperatureKChanged)
  Q_PROPERTY(bool hasTint READ hasTint NOTIFY hasTintChanged)
  Q_PROPERTY(bool hasRgbw READ hasRgbw NOTIFY hasRgbwChanged)
  Q_PROPERTY(bool hasSaturation READ hasSaturation NOTIFY hasSaturationChanged)
  Q_PROPERTY(bool hasReadback READ hasReadback NOTIFY hasReadbackChanged)
  Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY isOnChanged)
  Q_PROPERTY(int powerState READ powerState NOTIFY powerStateChanged)
  Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY brightnessChanged)
  Q_PROPERTY(double size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(double temperature READ temperature WRITE setTemperature NOTIFY temperatureChanged)
  Q_PROPERTY(double tint READ tint WRITE setTint NOTIFY tintChanged)
  Q_PROPERTY(double rgbwRed READ rgbwRed WRITE setRgbwRed NOTIFY rgbwRedChanged)
  Q_PROPERTY(double rgbwGreen READ rgbwGreen WRITE setRgbwGreen NOTIFY rgbwGreenChanged)
  Q_PROPERTY(double rgbwBlue READ rgbwBlue WRITE setRgbwBlue NOTIFY rgbwBlueChanged)
  Q_PROPERTY(double rgbwWhite READ rgbwWhite WRITE setRgbwWhite NOTIFY rgbwWhiteChanged)
  Q_PROPERTY(double hue READ hue WRITE setHue NOTIFY hueChanged)
  Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY saturationChanged)
  // QML has no unsigned 32-bit type: the colours reach it as numbers (exact in a double).
  Q_PROPERTY(double colourARGB READ colourARGBNumber NOTIFY colourARGBChanged)
  Q_PROPERTY(double swatchARGB READ swatchARGBNumber NOTIFY swatchARGBChanged)
  Q_PROPERTY(int availability READ availability NOTIFY availabilityChanged)
  Q_PROPERTY(QList<lumora::app::ToneOption> tones READ tones NOTIFY tonesChanged)
  Q_PROPERTY(QString toneId READ toneId NOTIFY toneIdChanged)
  // The active tone's control: "temperature", "hue", "rgbw", or "" without tones.
  Q_PROPERTY(QString activeToneControl READ activeToneControl NOTIFY activeToneChanged)
  Q_PROPERTY(double temperatureLow READ temperatureLow NOTIFY temperatureRangeChanged)
  Q_PROPERTY(double temperatureHigh READ temperatureHigh NOTIFY temperatureRangeChanged)
  // A row of a scene draft: it reads and writes the draft's values, not the live light's.
  Q_PROPERTY(bool isDraftRow READ isDraftRow CONSTANT)

 public:
  // A scene draft's row and the light it stands for.
  struct DraftRow {
    QString draft;
    QString light;
  };

  NativeLight(int32_t handle, const NativeLib& lib, QObject* parent = nullptr);
  // A draft row for `light`: the fixed values come from the live light, the rest from the draft.
  NativeLight(const QString& draftId, const NativeLight& light, const NativeLib& lib,
              QObject* parent = nullptr);

  int32_t handle() const { return handle_; }
  const QString& id() const { return id_; }
  const QString& name() const { return name_; }
  Connectivity connectivity() const { return connectivity_; }
  int connectivityRaw() const { return static_cast<int>(connectivity_); }
  const QString& serial() const { return serial_; }
  const QString& model() const { return model_; }
  bool canRename() const { return canRename_; }
  bool canRemove() const { return canRemove_; }
  int icon() const { return icon_; }
  bool supportsShape() const { return supportsShape_; }
  bool supportsHdr() const { return supportsHdr_; }
  bool supportsBacklight() const { return supportsBacklight_; }
  bool supportsZOrder() const { return supportsZOrder_; }
  double minTemperatureK() const { return minTemperatureK_; }
  double maxTemperatureK() const { return maxTemperatureK_; }
  bool hasTint() const { return hasTint_; }
  bool hasRgbw() const { return hasRgbw_; }
  bool hasSaturation() const { return hasSaturation_; }
  bool hasReadback() const { return hasReadback_; }
  bool isOn() const { return isOn_; }
  int powerState() const { return powerState_; }
  double brightness() const { return brightness_; }
  double size() const { return size_; }
  double temperature() const { return temperature_; }
  double tint() const { return tint_; }
  double rgbwRed() const { return rgbwRed_; }
  double rgbwGreen() const { return rgbwGreen_; }
  double rgbwBlue() const { return rgbwBlue_; }
  double rgbwWhite() const { return rgbwWhite_; }
  double hue() const { return hue_; }
  double saturation() const { return saturation_; }
  uint colourARGB() const { return colourARGB_; }
  uint swatchARGB() const { return swatchARGB_; }
  double colourARGBNumber() const { return colourARGB_; }
  double swatchARGBNumber() const { return swatchARGB_; }
  int availability() const { return availability_; }
  const QList<ToneOption>& tones() const { return tones_; }
  const QString& toneId() const { return toneId_; }

  // The tone matching toneId, else the first tone; none without tones.
  std::optional<ToneOption> activeTone() const;
  // min..max when min < max, else 2000..10000.
  std::pair<double, double> temperatureRange() const;
  QString activeToneControl() const;
  double temperatureLow() const { return temperatureRange().first; }
  double temperatureHigh() const { return temperatureRange().second; }
  // "" available, ", connecting…", ", offline".
  QString availabilityPhrase() const;

  // Re-reads the one published field a property key stands for; fixed fields are ignored. A
  // draft row ignores live changes.
  void refresh(PropId property);
  bool isDraftRow() const { return draftRow_.has_value(); }
  const std::optional<DraftRow>& draftRow() const { return draftRow_; }
  // Re-reads a draft row's values from the draft; nothing on a live object.
  void reloadDraftValues();

  void setIsOn(bool on);
  void selectTone(const QString& toneId);
  void setBrightness(double v) { setDouble(PropId::brightness, v); }
  void setSize(double v) { setDouble(PropId::size, v); }
  void setTemperature(double v) { setDouble(PropId::temperature, v); }
  void setTint(double v) { setDouble(PropId::tint, v); }
  void setRgbwRed(double v) { setDouble(PropId::rgbwRed, v); }
  void setRgbwGreen(double v) { setDouble(PropId::rgbwGreen, v); }
  void setRgbwBlue(double v) { setDouble(PropId::rgbwBlue, v); }
  void setRgbwWhite(double v) { setDouble(PropId::rgbwWhite, v); }
  void setHue(double v) { setDouble(PropId::hue, v); }
  void setSaturation(double v) { setDouble(PropId::saturation, v); }
  void setDouble(PropId property, double value);
  void rename(const QString& name);
  // Shows a name before the engine has answered a rename.
  void showName(const QString& name);
  void remove();

  // The handle that names this object's light now: its own while key 0 still reads its id,
  // else the one that does; nothing once the light is gone. Handles move on every rebuild, and
  // an object kept from before one would otherwise write to another light.
  std::optional<int32_t> liveHandle();

 signals:
  void nameChanged();
  void activeToneChanged();
  void temperatureRangeChanged();
  void minTemperatureKChanged();
  void maxTemperatureKChanged();
  void hasTintChanged();
  void hasRgbwChanged();
  void hasSaturationChanged();
  void hasReadbackChanged();
  void isOnChanged();
  void powerStateChanged();
  void brightnessChanged();
  void sizeChanged();
  void temperatureChanged();
  void tintChanged();
  void rgbwRedChanged();
  void rgbwGreenChanged();
  void rgbwBlueChanged();
  void rgbwWhiteChanged();
  void hueChanged();
  void saturationChanged();
  void colourARGBChanged();
  void swatchARGBChanged();
  void availabilityChanged();
  void tonesChanged();
  void toneIdChanged();
  // After any published field changed.
  void changed();

 private:
  QString readText(PropId p) const;
  int32_t readInt(PropId p) const;
  double readDouble(PropId p) const;
  uint32_t readColour(PropId p) const;
  bool readFlag(PropId p) const { return readInt(p) != 0; }
  double* doubleField(PropId p, void (NativeLight::** signal)());

  template <class T>
  void publish(T& field, const T& value, void (NativeLight::*signal)()) {
    if (field == value) return;
    field = value;
    emit(this->*signal)();
    emit changed();
  }

  const NativeLib& lib_;
  int32_t handle_;
  QString id_;
  QString name_;
  QString serial_;
  QString model_;
  Connectivity connectivity_ = Connectivity::onScreen;
  bool canRename_ = false;
  bool canRemove_ = false;
  int icon_ = 0;
  bool supportsShape_ = false;
  bool supportsHdr_ = false;
  bool supportsBacklight_ = false;
  bool supportsZOrder_ = false;
  double minTemperatureK_ = 0;
  double maxTemperatureK_ = 0;
  bool hasTint_ = false;
  bool hasRgbw_ = false;
  bool hasSaturation_ = false;
  bool hasReadback_ = false;
  bool isOn_ = false;
  int powerState_ = 0;
  double brightness_ = 0;
  double size_ = 0;
  double temperature_ = 0;
  double tint_ = 0;
  double rgbwRed_ = 0;
  double rgbwGreen_ = 0;
  double rgbwBlue_ = 0;
  double rgbwWhite_ = 0;
  double hue_ = 0;
  double saturation_ = 0;
  uint colourARGB_ = 0;
  uint swatchARGB_ = 0;
  int availability_ = 0;
  QList<ToneOption> tones_;
  QString toneId_;
  std::optional<DraftRow> draftRow_;
};

}  // namespace lumora::app
