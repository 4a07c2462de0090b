// The backend session: the device facts the engine's telemetry sends with every check-in,
// gathered from the system once per launch and handed to the engine, then the first check-in
// when onboarding is already finished.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/engine/native_lib.h"

namespace lumora::app {

struct OrvexFacts {
  int32_t platform = 0;
  QString language;
  QString osVersion;
  QString deviceModel;
  QString deviceModelId;
  QString deviceArch;
  friend bool operator==(const OrvexFacts&, const OrvexFacts&) = default;
};

class OrvexSession {
 public:
  // The engine's client platform code for Linux.
  static constexpr int32_t kPlatformLinux = 3;

  // Where the facts come from; tests hand in fixture files and fixed answers.
  struct Sources {
    // Read in order, the first that opens wins (os-release(5)).
    QStringList osReleasePaths{QStringLiteral("/etc/os-release"),
                               QStringLiteral("/usr/lib/os-release")};
    QString productNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
    QString vendorPath = QStringLiteral("/sys/class/dmi/id/sys_vendor");
    std::function<QString()> kernelRelease;  // uname's release when unset
    std::function<QString()> machine;        // uname's machine when unset
    std::function<QLocale()> locale;         // QLocale::system() when unset
  };

  OrvexSession();
  explicit OrvexSession(Sources sources);

  // The app's one session, started by the light store.
  static OrvexSession& shared();

  // The first call gathers the facts, configures the engine and checks in when onboarding is
  // finished; later calls do nothing.
  void start(const NativeLib& lib);

  OrvexFacts gather() const;

  // "Arm64" and "X64" for the two architectures the backend names, anything else unchanged.
  static QString architecture(const QString& machine);
  // The locale's language code, "en" when it has none.
  static QString language(const QLocale& locale);
  // NAME and VERSION_ID of an os-release text with the kernel release:
  // "Debian GNU/Linux 12; kernel 6.1.0-18-amd64".
  static QString osVersion(const QByteArray& osRelease, const QString& kernelRelease);
  // The value of one os-release assignment, unquoted; none when the key is absent.
  static std::optional<QString> osReleaseValue(const QByteArray& text, const QByteArray& key);
  // The DMI product name with the vendor in front unless it already starts with it; "unknown"
  // when there is no product name.
  static QString deviceModel(const QString& vendor, const QString& product);

 private:
  Sources sources_;
  bool started_ = false;
};

}  // namespace lumora::app
