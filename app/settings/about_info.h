// What the About pane shows: the installed version, its link rows and the licence notices.
#pragma once

#include <QString>
#include <optional>

#include "app/settings/preference_item.h"

namespace lumora::app {

class NativeLib;

// The engine's version, else the project's; then "." and the build number when there is one.
// None when neither version is known.
std::optional<QString> installedVersion(const std::optional<QString>& engineVersion,
                                        const QString& projectVersion, const QString& buildNumber);
// This app's, from the engine and the build.
std::optional<QString> installedVersion(const NativeLib& lib);

// The licence notices as rich text: "**" marks bold, line breaks stay. Unbalanced marks show
// the text as it is; without a text, "Third-party licences aren't available.".
QString licenceRichText(const std::optional<QString>& markdown);
// Of the app's resource "Licenses.txt".
const QString& appLicenceText();

// The About pane's link rows: the community (when the engine names one) and the rating row,
// which does nothing on Linux.
class AboutPreferences : public PreferencesContent {
 public:
  explicit AboutPreferences(const NativeLib& lib) : lib_(lib) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject*, std::function<void()>) override {}

 private:
  const NativeLib& lib_;
};

}  // namespace lumora::app
