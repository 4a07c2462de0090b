// The app's colours: Qt 6.4 cannot set the colour scheme, so views take light or dark from
// here. The system preference follows the platform palette.
#pragma once

#include <QColor>
#include <QObject>

namespace lumora::app {

enum class AppThemePreference : int32_t { system = 0, light = 1, dark = 2 };

class AppPalette : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(QColor window READ window NOTIFY changed)
  Q_PROPERTY(QColor text READ text NOTIFY changed)

 public:
  explicit AppPalette(QObject* parent = nullptr);

  void setPreference(AppThemePreference preference);
  AppThemePreference preference() const { return preference_; }
  bool dark() const { return dark_; }
  QColor window() const;
  QColor text() const;

 signals:
  void changed();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();

  AppThemePreference preference_ = AppThemePreference::system;
  bool dark_ = false;
};

}  // namespace lumora::app
