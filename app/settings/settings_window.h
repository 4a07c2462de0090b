// The settings window: a searchable sidebar of sections beside the selected section's pane, one
// window for the whole run. Installed as the app's PreferencesWindowController. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QRect>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/settings/hot_key_recorder.h"
#include "app/settings/lighting_tolerances.h"
#include "app/settings/log_viewer.h"
#include "app/settings/preference_item.h"
#include "app/settings/settings_section.h"
#include "app/stores/app_windows.h"

namespace lumora::app {

class NativeLib;

// What the window's QML draws: the listed sections for the search, the selection and its pane.
class SettingsWindowModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the settings window owns its model")
  Q_PROPERTY(QStringList sectionIds READ sectionIds NOTIFY listChanged)
  Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY listChanged)
  Q_PROPERTY(QString selectedSection READ selectedSectionId NOTIFY selectionChanged)
  // The selected section's row in the list, -1 when the search hides it.
  Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
  Q_PROPERTY(QString title READ title NOTIFY paneChanged)
  Q_PROPERTY(lumora::app::PreferencePane* pane READ pane NOTIFY paneChanged)
  Q_PROPERTY(lumora::app::HotKeyRecorder* hotKey READ hotKey CONSTANT)
  Q_PROPERTY(QString aboutVersion READ aboutVersion CONSTANT)
  Q_PROPERTY(QString licenceText READ licenceText CONSTANT)
  // The Intelligent lighting pane's form while that section is shown; null otherwise.
  Q_PROPERTY(lumora::app::PreferencesLightingViewController* lighting READ lighting NOTIFY
                 paneChanged)
  // The Logs pane's viewer, with a store of its own, while that section is shown.
  Q_PROPERTY(lumora::app::PreferencesLogsViewController* logs READ logs NOTIFY paneChanged)

 public:
  struct Dependencies {
    SettingsStore* settings = nullptr;
    const NativeLib* lib = nullptr;
    SettingsListing listing;
    GlobalHotKeyStore* hotKeyStore = nullptr;
    GlobalHotKeyManager* hotKeys = nullptr;
  };
  explicit SettingsWindowModel(Dependencies deps, QObject* parent = nullptr);

  QStringList sectionIds() const;
  QList<SettingsSection> listed() const { return listed_; }
  QString searchText() const { return search_; }
  // Re-filters the list; the pane stays as it is.
  void setSearchText(const QString& text);
  SettingsSection selectedSection() const { return selected_; }
  QString selectedSectionId() const { return sectionInfo(selected_).id; }
  int selectedRow() const { return int(listed_.indexOf(selected_)); }
  QString title() const { return pane_ != nullptr ? pane_->title() : QString(); }
  PreferencePane* pane() const { return pane_; }
  HotKeyRecorder* hotKey() const { return hotKey_; }
  QString aboutVersion() const;
  QString licenceText() const;
  PreferencesLightingViewController* lighting() const { return lighting_; }
  PreferencesLogsViewController* logs() const { return logs_; }

  // Makes the section the selection and shows a fresh pane for it, when the list holds it;
  // otherwise nothing changes.
  void select(SettingsSection section);
  // The user picked a row.
  Q_INVOKABLE void choose(const QString& id);
  Q_INVOKABLE QString titleOf(const QString& id) const;
  Q_INVOKABLE QString symbolOf(const QString& id) const;
  Q_INVOKABLE QColor tileOf(const QString& id) const;

  // A new pane's content for the section, none for a pane without rows.
  std::unique_ptr<PreferencesContent> contentFor(SettingsSection section) const;

 signals:
  void listChanged();
  void selectionChanged();
  void paneChanged();

 private:
  void showPane(SettingsSection section);

  Dependencies deps_;
  QList<SettingsSection> listed_;
  QString search_;
  SettingsSection selected_ = SettingsSection::general;
  QPointer<PreferencePane> pane_;
  QPointer<PreferencesLightingViewController> lighting_;
  QPointer<PreferencesLogsViewController> logs_;
  HotKeyRecorder* hotKey_ = nullptr;
};

class SettingsWindow : public PreferencesWindowController {
 public:
  static constexpr int kSidebarWidth = 180;
  static constexpr int kPaneWidth = 450;
  static constexpr int kMinimumHeight = 500;
  static constexpr const char* kFrameKey = "LumoraPreferences";

  ~SettingsWindow() override;
  void show(const QString& sectionId) override;
  bool isShown() const override;
  void bringForward() override;

  QQuickView* window() const { return window_; }
  SettingsWindowModel* model() const { return model_; }
  // "x y w h", or none when the text is not four whole numbers with a positive size.
  static std::optional<QRect> frameFrom(const QString& text);

 private:
  void build();
  void saveFrame() const;

  QPointer<QQuickView> window_;
  QPointer<SettingsWindowModel> model_;
};

}  // namespace lumora::app
