// The contents of the list panes: General, Updates, Agents, Stream Deck, Privacy and Testing,
// each turning its model's state into groups of rows.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "app/settings/preference_item.h"

namespace lumora::app {

class AppUpdater;
class MockHardwareStore;
class MockPairingStore;
class SettingsStore;

class GeneralPreferences : public PreferencesContent {
 public:
  explicit GeneralPreferences(SettingsStore& settings) : settings_(settings) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  SettingsStore& settings_;
};

class PrivacyPreferences : public PreferencesContent {
 public:
  explicit PrivacyPreferences(SettingsStore& settings) : settings_(settings) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  SettingsStore& settings_;
};

class UpdatesPreferences : public PreferencesContent {
 public:
  // `installedVersion` is the About pane's; empty when none is known.
  UpdatesPreferences(AppUpdater& updater, QString installedVersion)
      : updater_(updater), installedVersion_(std::move(installedVersion)) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  AppUpdater& updater_;
  QString installedVersion_;
};

// Over the agent-bridge store's published properties (the Integrations area's MCPStore); null
// gives the rows of a build without the bridge.
class AgentsPreferences : public PreferencesContent {
 public:
  explicit AgentsPreferences(QObject* store) : store_(store) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  QPointer<QObject> store_;
};

class StreamDeckPreferences : public PreferencesContent {
 public:
  explicit StreamDeckPreferences(QObject* store) : store_(store) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  QPointer<QObject> store_;
};

class TestingPreferences : public PreferencesContent {
 public:
  TestingPreferences(MockHardwareStore& hardware, MockPairingStore& pairing)
      : hardware_(hardware), pairing_(pairing) {}
  PreferenceGroups sections() const override;
  void connectChanges(QObject* context, std::function<void()> changed) override;

 private:
  MockHardwareStore& hardware_;
  MockPairingStore& pairing_;
};

}  // namespace lumora::app
