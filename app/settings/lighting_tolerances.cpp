/*
 * Carries two tolerance percentages from a store's published state to QML and turns edits into
 * command words for the engine. read() takes the values and the revision out of the store's
 * `state` property by name and signals only when one of them differs. The setters alter no member;
 * they only send, so a new value shows here once the store reports it. Text typed in a field
 * passes through parseLenient(), the clamp and setTolerance(), and returns formatted as the
 * field's next text.
 */
#include "app/settings/lighting_tolerances.h"

#include <QMetaProperty>
#include <algorithm>
#include <cmath>

#include "app/engine/lighting_native.h"
#include "app/settings/settings_section.h"
#include "app/stores/app_windows.h"

namespace lumora::app {
namespace {

// The pane exists in this app, so the section may be listed.
const bool registered = [] {
  registeredSettingsPanes().insert(SettingsSection::intelligentLighting);
  return true;
}();

// One field of a gadget held in a QVariant, by name.
QVariant gadgetField(const QVariant& gadget, const char* name) {
  // An empty QVariant has no meta-object, so a null store and a missing field both give an invalid
  // result, which read() turns into a default.
  const QMetaObject* meta = gadget.metaType().metaObject();
  if (meta == nullptr) return {};
  const int index = meta->indexOfProperty(name);
  if (index < 0) return {};
  return meta->property(index).readOnGadget(gadget.constData());
}

double clamped(double value) {
  return std::clamp(value, PreferencesLightingViewController::kMinimum,
                    PreferencesLightingViewController::kMaximum);
}

}  // namespace

PreferencesLightingViewController::PreferencesLightingViewController(QObject* store, Send send,
                                                                     QObject* parent)
    : QObject(parent), store_(store), send_(std::move(send)) {
  (void)registered;
  // The store is a plain QObject here, so its signal is looked up by name; a store without it is
  // read once and not followed.
  if (store_ != nullptr && store_->metaObject()->indexOfSignal("stateChanged()") >= 0) {
    connect(store_, SIGNAL(stateChanged()), this, SLOT(read()));
  }
  // Picks up a state published before this object existed, for which no signal would come.
  read();
}

PreferencesLightingViewController* PreferencesLightingViewController::create(QObject* parent) {
  const camera::LightingNative& native = camera::LightingNative::shared();
  return new PreferencesLightingViewController(
      &LightingStore::shared(),
      [&native](const std::string& word, double value) { native.send(word, std::string(), value); },
      parent);
}

void PreferencesLightingViewController::read() {
  const QVariant state = store_ != nullptr ? store_->property("state") : QVariant();
  const qint64 revision = gadgetField(state, "revision").toLongLong();
  const QVariant brightness = gadgetField(state, "brightnessTolerancePercent");
  const QVariant colour = gadgetField(state, "colourTolerancePercent");
  const double b = brightness.isValid() ? brightness.toDouble() : kDefault;
  const double c = colour.isValid() ? colour.toDouble() : kDefault;
  // The revision counts as a change too: a first snapshot of 10 and 10 equals the defaults, yet
  // revision 0 becoming 1 must signal, because ready() depends on it.
  if (revision == revision_ && b == brightness_ && c == colour_) return;
  revision_ = revision;
  brightness_ = b;
  colour_ = c;
  emit snapshotChanged();
}

void PreferencesLightingViewController::appeared() const {
  if (send_) send_("settingsRead", 0);
}

void PreferencesLightingViewController::setTolerance(const QString& verb, double value) const {
  if (verb != QLatin1String("brightnessTolerance") && verb != QLatin1String("colourTolerance")) {
    return;
  }
  // std::clamp would pass NaN through, since comparisons with it are false.
  if (!std::isfinite(value)) return;
  if (send_) send_(verb.toStdString(), clamped(value));
}

void PreferencesLightingViewController::resetTolerances() const {
  if (send_) send_("resetTolerances", 0);
}

QString PreferencesLightingViewController::format(double value) const {
  return QLocale().toString(value, 'f', QLocale::FloatingPointShortest);
}

QString PreferencesLightingViewController::commit(const QString& verb, const QString& text,
                                                  double current) const {
  const std::optional<double> parsed = parseLenient(text, QLocale());
  if (!parsed) return format(current);
  // Clamped before sending so that the returned text matches what was sent: "80" sends 50 and
  // shows "50".
  const double value = clamped(*parsed);
  setTolerance(verb, value);
  return format(value);
}

std::optional<double> PreferencesLightingViewController::parseLenient(const QString& text,
                                                                      const QLocale& locale) {
  QString trimmed = text.trimmed();
  // Trimmed again after the sign is cut, so "12 % " becomes "12 %", then "12".
  if (trimmed.endsWith(QLatin1Char('%'))) trimmed = trimmed.chopped(1).trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = locale.toDouble(trimmed, &ok);
  // The C format is only a fallback. In a German locale "1.234" has already been read as 1234,
  // with the point grouping thousands.
  if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace lumora::app
