// The Intelligent lighting pane: the engine's brightness and colour tolerances of a look, read
// from the lighting store's snapshot and changed through the lighting command words. The pane
// keeps no copy: every change goes to the engine and comes back with the next snapshot.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>

namespace lumora::app {

class PreferencesLightingViewController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the settings window builds the lighting pane")
  // False until the engine published its first snapshot: the form stays disabled.
  Q_PROPERTY(bool ready READ ready NOTIFY snapshotChanged)
  Q_PROPERTY(double brightnessTolerance READ brightnessTolerance NOTIFY snapshotChanged)
  Q_PROPERTY(double colourTolerance READ colourTolerance NOTIFY snapshotChanged)

 public:
  static constexpr double kMinimum = 1;
  static constexpr double kMaximum = 50;
  // Before any snapshot, as the store's default snapshot has them.
  static constexpr double kDefault = 10;

  // A lighting command word with an empty argument.
  using Send = std::function<void(const std::string& word, double value)>;

  // `store` publishes `state` (with revision, brightnessTolerancePercent and
  // colourTolerancePercent) and `stateChanged()`; a null store reads as no snapshot yet.
  PreferencesLightingViewController(QObject* store, Send send, QObject* parent = nullptr);
  // Over the app's lighting store and the lighting binder.
  static PreferencesLightingViewController* create(QObject* parent);

  bool ready() const { return revision_ != 0; }
  double brightnessTolerance() const { return brightness_; }
  double colourTolerance() const { return colour_; }

  // The form came on screen.
  Q_INVOKABLE void appeared() const;
  // Clamps to 1 ... 50 and sends `verb` ("brightnessTolerance" or "colourTolerance").
  Q_INVOKABLE void setTolerance(const QString& verb, double value) const;
  Q_INVOKABLE void resetTolerances() const;
  // In the user's number format.
  Q_INVOKABLE QString format(double value) const;
  // A field's commit: the text it shows next. A number (read leniently) is clamped and sent;
  // anything else gives back `current` and sends nothing.
  Q_INVOKABLE QString commit(const QString& verb, const QString& text, double current) const;

  // A finite number in `locale`'s format, tolerating blanks, a trailing "%" and the C format.
  static std::optional<double> parseLenient(const QString& text, const QLocale& locale);

 signals:
  void snapshotChanged();

 private slots:
  void read();

 private:
  QPointer<QObject> store_;
  Send send_;
  qint64 revision_ = 0;
  double brightness_ = kDefault;
  double colour_ = kDefault;
};

}  // namespace lumora::app
