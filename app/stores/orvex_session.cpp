/*
 * Gathers facts about the system and passes them to the engine once per session object. start()
 * configures the engine before it asks for a check-in, so the facts are in place by then. The
 * static helpers only transform strings; gather() feeds them from Sources, and an unreadable file
 * counts as empty text, which they turn into a fallback.
 */
#include "app/stores/orvex_session.h"

#include <sys/utsname.h>

#include <QFile>

namespace lumora::app {
namespace {

std::optional<QByteArray> readFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // The files read here are a few hundred bytes; a bound keeps an odd file from costing more.
  return file.read(64 * 1024);
}

// The pointer to member lets one function serve both release and machine; its type needs the
// 65-char arrays that Linux's utsname has. A failed uname gives an empty string, and osVersion
// then leaves out the kernel part.
QString unameField(char (utsname::*field)[65]) {
  utsname names{};
  if (::uname(&names) != 0) return {};
  return QString::fromUtf8(names.*field);
}

}  // namespace

OrvexSession::OrvexSession() : OrvexSession(Sources()) {}
OrvexSession::OrvexSession(Sources sources) : sources_(std::move(sources)) {}

OrvexSession& OrvexSession::shared() {
  static OrvexSession session;
  return session;
}

QString OrvexSession::architecture(const QString& machine) {
  if (machine == QLatin1String("aarch64") || machine == QLatin1String("arm64")) {
    return QStringLiteral("Arm64");
  }
  if (machine == QLatin1String("x86_64")) return QStringLiteral("X64");
  return machine;
}

QString OrvexSession::language(const QLocale& locale) {
  const QLocale::Language lang = locale.language();
  // C and AnyLanguage name no real language, so they share the fallback used for an empty code.
  if (lang == QLocale::C || lang == QLocale::AnyLanguage) return QStringLiteral("en");
  const QString code = QLocale::languageToCode(lang);
  return code.isEmpty() ? QStringLiteral("en") : code;
}

std::optional<QString> OrvexSession::osReleaseValue(const QByteArray& text, const QByteArray& key) {
  std::optional<QString> found;
  for (const QByteArray& raw : text.split('\n')) {
    const QByteArray line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    const qsizetype eq = line.indexOf('=');
    // Rejects lines with no '=' or nothing before it. The whole key is compared, so NAME does not
    // match a PRETTY_NAME line.
    if (eq <= 0 || line.left(eq) != key) continue;
    const QByteArray value = line.mid(eq + 1);
    QByteArray out;
    // A quoted value ends at the first unescaped matching quote and the rest of the line is
    // ignored; without a closing quote it runs to the end. In double quotes a\"b gives a"b, while
    // single quotes keep the backslash.
    if (!value.isEmpty() && (value[0] == '"' || value[0] == '\'')) {
      const char quote = value[0];
      for (qsizetype i = 1; i < value.size() && value[i] != quote; ++i) {
        // Inside double quotes a backslash escapes the next character, as in the shell.
        if (quote == '"' && value[i] == '\\' && i + 1 < value.size()) ++i;
        out.append(value[i]);
      }
    } else {
      out = value;
    }
    // A later assignment wins, as when the file is sourced.
    found = QString::fromUtf8(out);
  }
  return found;
}

QString OrvexSession::osVersion(const QByteArray& osRelease, const QString& kernelRelease) {
  // os-release(5): NAME defaults to "Linux".
  QString name = osReleaseValue(osRelease, "NAME").value_or(QString()).simplified();
  // Covers a blank NAME as well as an absent one.
  if (name.isEmpty()) name = QStringLiteral("Linux");
  const QString version = osReleaseValue(osRelease, "VERSION_ID").value_or(QString()).simplified();
  QString out = version.isEmpty() ? name : name + QLatin1Char(' ') + version;
  const QString kernel = kernelRelease.simplified();
  if (!kernel.isEmpty()) out += QStringLiteral("; kernel ") + kernel;
  return out;
}

QString OrvexSession::deviceModel(const QString& vendor, const QString& product) {
  // simplified() also strips the newline that ends a sysfs value, so a file holding only
  // whitespace counts as no product.
  const QString p = product.simplified();
  const QString v = vendor.simplified();
  if (p.isEmpty()) return QStringLiteral("unknown");
  // The prefix test ignores case: vendor "Acme" with product "ACME Book" gives "ACME Book", with
  // product "Book" it gives "Acme Book".
  if (v.isEmpty() || p.startsWith(v, Qt::CaseInsensitive)) return p;
  return v + QLatin1Char(' ') + p;
}

OrvexFacts OrvexSession::gather() const {
  OrvexFacts facts;
  facts.platform = kPlatformLinux;
  facts.language = language(sources_.locale ? sources_.locale() : QLocale::system());
  QByteArray osRelease;
  // The first file that opens ends the search even when it is empty. If none opens, the text stays
  // empty and osVersion starts with "Linux".
  for (const QString& path : sources_.osReleasePaths) {
    if (auto text = readFile(path)) {
      osRelease = *text;
      break;
    }
  }
  const QString kernel =
      sources_.kernelRelease ? sources_.kernelRelease() : unameField(&utsname::release);
  facts.osVersion = osVersion(osRelease, kernel);
  const QString product =
      QString::fromUtf8(readFile(sources_.productNamePath).value_or(QByteArray()));
  const QString vendor = QString::fromUtf8(readFile(sources_.vendorPath).value_or(QByteArray()));
  facts.deviceModel = deviceModel(vendor, product);
  facts.deviceModelId = facts.deviceModel;
  facts.deviceArch =
      architecture(sources_.machine ? sources_.machine() : unameField(&utsname::machine));
  return facts;
}

void OrvexSession::start(const NativeLib& lib) {
  if (started_) return;
  // Set before the work and never cleared, so if onboarding is unfinished on this first call,
  // later calls send no check-in either.
  started_ = true;
  const OrvexFacts facts = gather();
  lib.orvexConfigure(facts.platform, facts.language, facts.osVersion, facts.deviceModel,
                     facts.deviceModelId, facts.deviceArch);
  if (!lib.getSettingBool(NativeLib::SettingKey::onboardingFinished, false)) return;
  // A check-in that the engine skips while analytics consent is off.
  if (lib.isLoaded() && lib.table().lm_orvex_checkin != nullptr) lib.table().lm_orvex_checkin(0);
}

}  // namespace lumora::app
