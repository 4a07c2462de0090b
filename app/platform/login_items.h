// Launch at login. On Linux an XDG autostart entry: "lumora.desktop" in the user's autostart
// folder, running this program with --autostart.
#pragma once

#include <QString>
#include <optional>

namespace lumora::app {

class LoginItems {
 public:
  virtual ~LoginItems() = default;
  // The entry exists, is not hidden and runs this program.
  virtual bool enabled() const = 0;
  // Writes or removes the entry; the failure's description, or none.
  virtual std::optional<QString> setEnabled(bool on) = 0;
};

class XdgAutostart final : public LoginItems {
 public:
  XdgAutostart(QString folder, QString appPath);
  // ${XDG_CONFIG_HOME:-~/.config}/autostart
  static QString defaultFolder();

  bool enabled() const override;
  std::optional<QString> setEnabled(bool on) override;
  QString filePath() const;
  // The Exec line's value for `appPath`, quoted as desktop entries quote arguments.
  static QString execLine(const QString& appPath);

 private:
  QString folder_;
  QString appPath_;
};

}  // namespace lumora::app
