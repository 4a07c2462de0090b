/*
 * Builds the contents of the About pane from the engine library, the build's constants and a
 * bundled resource. Version lookups fall through from engine to project, and the licence text is
 * turned from marked-up plain text into escaped HTML once and then kept. The link rows are made
 * afresh on each call to `sections`, so the community row follows what the engine reports at that
 * moment.
 */
#include "app/settings/about_info.h"

#include <QFile>

#include "app/engine/native_lib.h"
#include "app/platform/web_links.h"

namespace lumora::app {

std::optional<QString> installedVersion(const std::optional<QString>& engineVersion,
                                        const QString& projectVersion,
                                        const QString& buildNumber) {
  std::optional<QString> version = engineVersion;
  if (!version || version->isEmpty()) {
    version = projectVersion.isEmpty() ? std::nullopt : std::optional<QString>(projectVersion);
  }
  if (!version) return std::nullopt;
  if (!buildNumber.isEmpty()) *version += QLatin1Char('.') + buildNumber;
  return version;
}

std::optional<QString> installedVersion(const NativeLib& lib) {
  return installedVersion(lib.appVersion(), QStringLiteral(LUMORA_VERSION),
                          QStringLiteral(LUMORA_BUILD_NUMBER));
}

QString licenceRichText(const std::optional<QString>& markdown) {
  if (!markdown) return QStringLiteral("Third-party licences aren't available.").toHtmlEscaped();
  // Pieces at odd indexes lie between two marks: "a **b** c" splits into "a ", "b", " c", and
  // piece 1 becomes bold.
  const QStringList pieces = markdown->split(QStringLiteral("**"));
  // An odd number of marks leaves one bold run open: the text is shown as written.
  const bool balanced = pieces.size() % 2 == 1;
  QString out;
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    // Escaped before the tags are added, so a "<" in a notice shows as text while the added tags
    // still work.
    const QString piece = pieces[i].toHtmlEscaped();
    if (!balanced) {
      out += (i > 0 ? QStringLiteral("**") : QString()) + piece;
    } else {
      out += i % 2 == 1 ? QStringLiteral("<b>") + piece + QStringLiteral("</b>") : piece;
    }
  }
  out.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return out;
}

const QString& appLicenceText() {
  // Built on the first call; a failed open is kept too, so the fallback text stays for the whole
  // run.
  static const QString text = [] {
    QFile file(QStringLiteral(":/lumora/settings/Licenses.txt"));
    if (!file.open(QIODevice::ReadOnly)) return licenceRichText(std::nullopt);
    return licenceRichText(QString::fromUtf8(file.readAll()));
  }();
  return text;
}

PreferenceGroups AboutPreferences::sections() const {
  QList<PreferenceItem> rows;
  if (const std::optional<QUrl> community = lib_.communityURL()) {
    PreferenceItem join;
    join.type = PreferenceType::link;
    join.title = QStringLiteral("Join Kivo Community");
    join.subtitle = QStringLiteral("Learning resources, events, giveaways and news.");
    join.image = PreferenceImage{QStringLiteral("globe"), QColor(0x34, 0x85, 0xf6)};
    // Copied so that the click handler owns its address after `community` has gone out of scope.
    const QUrl url = *community;
    join.onClick = [url] { WebLinks::open(url); };
    rows.push_back(join);
  }
  PreferenceItem rate;
  rate.type = PreferenceType::link;
  rate.title = QStringLiteral("Rate Kivo Lumora");
  rate.subtitle = QStringLiteral("Let us know what you think of Kivo Lumora.");
  rate.image = PreferenceImage{QStringLiteral("star.fill"), QColor(0xff, 0x95, 0x00)};
  rate.isEnabled = false;
  rows.push_back(rate);
  return {rows};
}

}  // namespace lumora::app
