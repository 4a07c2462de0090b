/*
 * Turns launch at login on and off by writing or removing one desktop entry, and tells whether it
 * is on by reading that file again. No state is cached, so a change made to the file elsewhere
 * counts at the next call. setEnabled writes the Exec value that execLine quotes; enabled undoes
 * the quoting with firstWord and compares the path with appPath_.
 */
#include "app/platform/login_items.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

namespace lumora::app {
namespace {

// The first word of an Exec value, its quoting undone.
QString firstWord(const QString& exec) {
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    // A backslash escapes only inside quotes. From "/opt/my app/lumora" --autostart comes /opt/my
    // app/lumora: the quoted space stays, the one after the closing quote ends the word.
    if (quoted && c == '\\' && i + 1 < exec.size()) {
      out += exec[++i];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && c == ' ') {
      break;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

XdgAutostart::XdgAutostart(QString folder, QString appPath)
    : folder_(std::move(folder)), appPath_(std::move(appPath)) {}

QString XdgAutostart::defaultFolder() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/autostart");
}

QString XdgAutostart::filePath() const { return folder_ + QStringLiteral("/lumora.desktop"); }

QString XdgAutostart::execLine(const QString& appPath) {
  QString quoted;
  for (const QChar c : appPath) {
    // These four stay special inside double quotes: /opt/a$b is written as "/opt/a\$b", and
    // firstWord drops the backslash again.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return QStringLiteral("\"") + quoted + QStringLiteral("\" --autostart");
}

bool XdgAutostart::enabled() const {
  QFile file(filePath());
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
  QTextStream in(&file);
  bool inEntry = false;
  bool hidden = false;
  QString exec;
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (line.startsWith('[')) {
      // Keys of other groups, such as an action's own Exec, must not count.
      inEntry = line == QStringLiteral("[Desktop Entry]");
    } else if (inEntry && line.startsWith(QStringLiteral("Exec="))) {
      exec = line.mid(5);
    } else if (inEntry && line.startsWith(QStringLiteral("Hidden="))) {
      hidden = line.mid(7).trimmed() == QStringLiteral("true");
    }
  }
  // An entry that starts a copy at another path reads as off; setEnabled(true) then replaces it.
  return !hidden && !exec.isEmpty() && firstWord(exec) == appPath_;
}

std::optional<QString> XdgAutostart::setEnabled(bool on) {
  if (!on) {
    QFile file(filePath());
    // An entry that is already gone counts as success.
    if (!file.exists() || file.remove()) return std::nullopt;
    return file.errorString();
  }
  if (!QDir().mkpath(folder_)) {
    return QStringLiteral("cannot create the folder ") + folder_;
  }
  // The text goes to a temporary file that replaces the entry at commit, so a failed write leaves
  // an earlier entry whole.
  QSaveFile file(filePath());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return file.errorString();
  QTextStream out(&file);
  out << "[Desktop Entry]\n"
      << "Type=Application\n"
      << "Name=Lumora\n"
      << "Comment=Controls your video and desk lights\n"
      << "Exec=" << execLine(appPath_) << "\n"
      << "Terminal=false\n"
      << "X-GNOME-Autostart-enabled=true\n";
  // The stream buffers; text still held there would be missing from the committed file.
  out.flush();
  if (!file.commit()) return file.errorString();
  return std::nullopt;
}

}  // namespace lumora::app
