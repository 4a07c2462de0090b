/*
 * Builds the rows of the list panes by reading each model once per call, so nothing here caches
 * state. A row's handler writes back to the model and leaves the row itself alone; the model's
 * change signal then leads to a new build through connectChanges. Some panes use typed stores,
 * while the agent and Stream Deck panes know theirs only as a QObject and reach it by property and
 * method name. Handlers capture pointers to the models, not the pane objects.
 */
#include "app/settings/preferences_contents.h"

#include <QGuiApplication>

#include "app/settings/app_updater.h"
#include "app/stores/mock_stores.h"
#include "app/stores/settings_store.h"

namespace lumora::app {
namespace {

// `on` is the value at build time. A flip only calls `onToggle`, so the switch's stored state
// follows once the model has changed and the rows are built again.
PreferenceItem toggleRow(const QString& title, const QString& subtitle, bool on,
                         std::function<void(bool)> onToggle) {
  PreferenceItem item;
  item.type = PreferenceType::toggle;
  item.title = title;
  item.subtitle = subtitle;
  item.isOn = on;
  item.onToggle = std::move(onToggle);
  return item;
}

// A null store and a property the store does not have both read as false, because an invalid
// QVariant converts to false. A misspelt name therefore gives no error, only a flag that is never
// set.
bool flag(const QObject* store, const char* name) {
  return store != nullptr && store->property(name).toBool();
}

// Gives an empty string for a null store or an unknown property, which callers treat as nothing to
// show.
QString text(const QObject* store, const char* name) {
  return store != nullptr ? store->property(name).toString() : QString();
}

}  // namespace

PreferenceGroups GeneralPreferences::sections() const {
  // The handlers run after this call has returned, so they capture this pointer by value and not a
  // local reference.
  SettingsStore* settings = &settings_;
  PreferenceItem hotkey;
  hotkey.type = PreferenceType::hotkey;
  hotkey.title = QStringLiteral("Global hotkey");
  hotkey.subtitle = QStringLiteral("Keyboard shortcut for switching the light on or off.");

  PreferenceItem theme;
  theme.type = PreferenceType::dropdown;
  theme.title = QStringLiteral("App theme");
  theme.subtitle = QStringLiteral("Select which app theme to display.");
  const std::pair<const char*, AppThemePreference> themes[] = {
      {"System default", AppThemePreference::system},
      {"Light", AppThemePreference::light},
      {"Dark", AppThemePreference::dark}};
  for (const auto& [title, value] : themes) {
    // A structured binding cannot be captured by a lambda before C++20, so the value is copied to
    // an ordinary variable first.
    const AppThemePreference chosen = value;
    // Exactly the choice equal to the current theme is marked. With the dark theme set, the three
    // flags are false, false, true.
    theme.choices.push_back({QString::fromLatin1(title), settings_.theme() == value,
                             [settings, chosen] { settings->setTheme(chosen); }});
  }

  // Each inner pair of braces is a group of its own, so this gives four groups of one row.
  return {
      {hotkey},
      {theme},
      {toggleRow(QStringLiteral("Run at start-up"), QStringLiteral("Run Lumora at startup."),
                 settings_.launchAtLogin(), [settings](bool on) { settings->setLaunchAtLogin(on); })},
      {toggleRow(QStringLiteral("Keep lights connected"),
                 QStringLiteral("Keeps connections open even when lights are idle. Other devices "
                                "can control single-connection lights again once Lumora "
                                "disconnects."),
                 settings_.keepLightsConnected(),
                 [settings](bool on) { settings->setKeepLightsConnected(on); })},
  };
}

void GeneralPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  connectAllNotifications(&settings_, context, changed);
}

PreferenceGroups PrivacyPreferences::sections() const {
  SettingsStore* settings = &settings_;
  // Here the two rows share one group, unlike the general pane's one row per group.
  return {{
      toggleRow(QStringLiteral("App analytics"),
                QStringLiteral("Allow usage tracking to help improve future releases."),
                settings_.analyticsEnabled(),
                [settings](bool on) { settings->setAnalyticsEnabled(on); }),
      toggleRow(QStringLiteral("Error reporting"),
                QStringLiteral("Automatically send error reports to help rapid troubleshooting."),
                settings_.errorReportingEnabled(),
                [settings](bool on) { settings->setErrorReportingEnabled(on); }),
  }};
}

void PrivacyPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  connectAllNotifications(&settings_, context, changed);
}

PreferenceGroups UpdatesPreferences::sections() const {
  AppUpdater* updater = &updater_;
  // May be null. The version row is then still shown but its check is disabled, and the rows that
  // depend on the controller are left out.
  UpdateBackend* controller = updater_.controller();
  PreferenceItem version;
  version.type = PreferenceType::button;
  // An installed version of "1.4" gives "Lumora v1.4"; an empty one gives "Lumora preview".
  version.title = QStringLiteral("Lumora ") + (installedVersion_.isEmpty()
                                                   ? QStringLiteral("preview")
                                                   : QStringLiteral("v") + installedVersion_);
  version.image = PreferenceImage::of(SettingsSection::updates);
  version.buttonTitle = QStringLiteral("Check for updates");
  version.onClick = [updater] { updater->checkForUpdates(); };
  version.isEnabled = controller != nullptr && updater_.canCheckForUpdates();
  const QString pending = updater_.stateVersion();
  // The row is already complete for the idle state, and the other cases override only what
  // differs. There is no default case, so a compiler can warn when a new state is not handled.
  switch (updater_.state()) {
    case UpdateCoordinator::State::available:
      version.subtitle = QStringLiteral("Lumora ") + pending + QStringLiteral(" is available.");
      // Only the label changes: the click still calls checkForUpdates, and the button stays
      // disabled if checking is not possible.
      version.buttonTitle = QStringLiteral("Show update");
      break;
    case UpdateCoordinator::State::readyToInstall:
      version.subtitle =
          QStringLiteral("Lumora ") + pending + QStringLiteral(" installs when Lumora quits.");
      version.buttonTitle = QStringLiteral("Restart to update");
      // Installing does not depend on being able to check, so this overrides a false set above.
      // With checking unavailable and an update ready, the button still works.
      version.isEnabled = true;
      version.onClick = [updater] { updater->installNow(); };
      break;
    case UpdateCoordinator::State::idle:
      break;
  }
  QList<PreferenceItem> group{version};
  // Keeps the null controller from being dereferenced below, and drops both warnings along with
  // the switch.
  if (controller != nullptr) {
    if (controller->allowsAutomaticUpdates()) {
      group.push_back(toggleRow(QStringLiteral("Automatic updates"),
                                QStringLiteral("Installs updates when Lumora quits."),
                                controller->automaticallyDownloadsUpdates(),
                                [updater](bool on) { updater->setAutomaticallyDownloadsUpdates(on); }));
    }
    if (updater_.usesStageFeed()) {
      group.push_back(PreferenceItem::warning(QStringLiteral("Updates from the stage feed"),
                                              QStringLiteral("LUMORA_USE_STAGE_UPDATES is set.")));
    }
    if (updater_.testFeedReachable() == false) {
      group.push_back(PreferenceItem::warning(
          QStringLiteral("Can't reach the testing channel"),
          QStringLiteral("Updates come from releases while internal Orvex is inaccessible.")));
    }
  }
  return {group};
}

void UpdatesPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  QObject::connect(&updater_, &UpdateCoordinator::changed, context, std::move(changed),
                   Qt::QueuedConnection);
}

PreferenceGroups AgentsPreferences::sections() const {
  // Reading the QPointer gives null if the store was never there or has been destroyed. All flags
  // then read false, which leads to the unavailable rows below.
  QObject* store = store_;
  const QString title = QStringLiteral("Control lights from AI agents");
  const QString subtitle =
      QStringLiteral("Let Claude and other MCP clients list and change your lights.");
  const bool installed = flag(store, "isInstalled");
  QList<PreferenceItem> first;
  if (flag(store, "isHelperAvailable")) {
    const bool stable = flag(store, "isBundleInStableLocation");
    PreferenceItem toggle = toggleRow(title, subtitle, installed, [store](bool on) {
      // The store's type is not known here, so the call goes by name. The method must be a slot or
      // invokable that takes exactly a bool; a mismatch shows up only at run time, not when
      // compiling.
      if (store != nullptr) QMetaObject::invokeMethod(store, "setInstalled", Q_ARG(bool, on));
    });
    // The location matters only for switching on. Installed in an unstable location stays enabled
    // so it can be switched off; not installed there is disabled, and the warning below says why.
    // A busy store disables both directions.
    toggle.isEnabled = !flag(store, "isBusy") && (installed || stable);
    first.push_back(toggle);
    if (!installed && !stable) {
      first.push_back(PreferenceItem::warning(
          QStringLiteral("Move Lumora to Applications first"),
          QStringLiteral("Then open it again. Agent access can't be set up while Lumora runs "
                         "from a temporary location.")));
    }
  } else {
    // Keeps the default row type and has no handler, so the feature is still described but cannot
    // be operated.
    PreferenceItem plain;
    plain.title = title;
    plain.subtitle = subtitle;
    first.push_back(plain);
    first.push_back(PreferenceItem::warning(
        QStringLiteral("Unavailable in this build"),
        QStringLiteral("Run the packaged Lumora, which includes the agent bridge.")));
  }
  // Added after either branch, so an error shows whether or not the helper is available.
  const QString error = text(store, "errorMessage");
  if (!error.isEmpty()) {
    first.push_back(PreferenceItem::warning(QStringLiteral("Something went wrong"), error));
  }
  PreferenceGroups groups{first};
  // The client rows make sense only once access is installed; until then the pane has a single
  // group.
  if (!installed) return groups;

  // A launcher path that cannot be copied correctly is not offered: the buttons say why instead.
  const QString problem = text(store, "launcherPathProblem");
  // Joins the state with either the instructions or the problem. Without a problem the result is
  // "Not configured. Copy the snippet into claude_desktop_config.json."; with one, the problem's
  // text takes the place of the second sentence. Capturing by reference is fine because the lambda
  // is used only within this call.
  const auto orWhy = [&problem](const QString& state, const QString& howTo) {
    return state + ' ' + (problem.isEmpty() ? howTo : problem);
  };
  PreferenceItem desktop;
  desktop.type = PreferenceType::button;
  desktop.title = QStringLiteral("Claude Desktop");
  desktop.buttonTitle = QStringLiteral("Copy snippet");
  desktop.isEnabled = problem.isEmpty();
  const QString pasteInto = QStringLiteral("Copy the snippet into claude_desktop_config.json.");
  // Configured is tested before detected, so a configured client is never reported as missing.
  // That subtitle also leaves out any launcher problem, though the button is still disabled by it.
  if (flag(store, "claudeDesktopConfigured")) {
    desktop.subtitle = QStringLiteral("Configured. Restart Claude Desktop to apply.");
  } else if (flag(store, "claudeDesktopDetected")) {
    desktop.subtitle = orWhy(QStringLiteral("Not configured."), pasteInto);
  } else {
    desktop.subtitle = orWhy(QStringLiteral("Not detected."), pasteInto);
  }
  desktop.onClick = [store] {
    if (store != nullptr) QMetaObject::invokeMethod(store, "copyClaudeDesktopSnippet");
  };
  PreferenceItem code;
  code.title = QStringLiteral("Claude Code");
  if (flag(store, "claudeCodeConfigured")) {
    code.subtitle = QStringLiteral("Configured automatically. New Claude Code sessions pick it up.");
  } else {
    // Only the row that is not configured becomes a button. A configured one keeps the default
    // type, with no command to copy.
    code.type = PreferenceType::button;
    code.subtitle = orWhy(QStringLiteral("Not configured."),
                          QStringLiteral("Run this command to add Lumora to Claude Code."));
    code.buttonTitle = QStringLiteral("Copy command");
    code.isEnabled = problem.isEmpty();
    code.onClick = [store] {
      if (store != nullptr) QMetaObject::invokeMethod(store, "copyClaudeCodeCommand");
    };
  }
  groups.push_back({desktop, code});
  return groups;
}

void AgentsPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  connectAllNotifications(store_, context, changed);
}

PreferenceGroups StreamDeckPreferences::sections() const {
  QObject* store = store_;
  const bool installed = flag(store, "isInstalled");
  PreferenceItem plugin = toggleRow(QStringLiteral("Stream Deck plugin"),
                                    QStringLiteral("Adds Lumora actions to Elgato's Stream Deck app."),
                                    installed, [store](bool on) {
                                      if (store != nullptr) {
                                        QMetaObject::invokeMethod(store, "setInstalled",
                                                                  Q_ARG(bool, on));
                                      }
                                    });
  // When the store does not allow toggling, the row keeps its title and subtitle but loses the
  // switch. The handler is dropped with it, so no path to setInstalled remains.
  if (!flag(store, "canToggle")) {
    plugin.type = PreferenceType::blank;
    plugin.onToggle = nullptr;
  }
  plugin.isEnabled = !flag(store, "isBusy");
  QList<PreferenceItem> group{plugin};
  // At most one of these two warnings appears. A missing pack comes first, as installing the
  // Stream Deck app would not help then. A missing app is not mentioned while the plugin is
  // installed.
  if (!flag(store, "isPackAvailable")) {
    group.push_back(PreferenceItem::warning(
        QStringLiteral("Unavailable in this build"),
        QStringLiteral("This version of Lumora doesn't include the Stream Deck plugin.")));
  } else if (!flag(store, "isStreamDeckPresent") && !installed) {
    group.push_back(
        PreferenceItem::warning(QStringLiteral("Stream Deck not found"),
                                QStringLiteral("Install Elgato's Stream Deck app to use the plugin.")));
  }
  const QString error = text(store, "errorMessage");
  if (!error.isEmpty()) {
    group.push_back(PreferenceItem::warning(QStringLiteral("Stream Deck plugin error"), error));
  }
  return {group};
}

void StreamDeckPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  connectAllNotifications(store_, context, changed);
}

PreferenceGroups TestingPreferences::sections() const {
  MockHardwareStore* hardware = &hardware_;
  MockPairingStore* pairing = &pairing_;
  return {
      {toggleRow(QStringLiteral("Mock hardware"), QStringLiteral("Adds four simulated lights to Lights."),
                 hardware_.enabled(), [hardware](bool on) { hardware->setEnabled(on); })},
      {toggleRow(QStringLiteral("Mock pairing"), QStringLiteral("Simulates pairing in Add light flows."),
                 pairing_.enabled(), [pairing](bool on) { pairing->setEnabled(on); })},
  };
}

void TestingPreferences::connectChanges(QObject* context, std::function<void()> changed) {
  // Two models feed this pane, so the callback is registered with both; a change in either one
  // rebuilds both groups.
  connectAllNotifications(&hardware_, context, changed);
  connectAllNotifications(&pairing_, context, changed);
}

}  // namespace lumora::app
