/*
 * Builds the settings window on first use, keeps it for later openings and fills it with one pane
 * at a time. show() puts onboarding first, then builds the QQuickView and its model, selects the
 * requested section and brings the window forward. The model filters the sidebar, and select()
 * replaces the pane by a new one whose groups come from contentFor(); paneChanged then updates the
 * title. The window's frame is saved when it hides or the app quits, and read back in build().
 */
#include "app/settings/settings_window.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include "app/engine/native_lib.h"
#include "app/settings/about_info.h"
#include "app/settings/app_updater.h"
#include "app/settings/preferences_account.h"
#include "app/settings/preferences_contents.h"
#include "app/stores/connection_store.h"
#include "app/stores/sidus_store.h"
#include "app/stores/mock_stores.h"

namespace lumora::app {
namespace {

// Nothing here reads this object; it is there for what its constructor does, so it must not be
// dropped as unused.
const Installed<PreferencesWindowController, SettingsWindow> installed;

void logApp(const QString& text) {
  NativeLib::log(NativeLib::LogLevel::info, QStringLiteral("app"), text);
}

}  // namespace

SettingsWindowModel::SettingsWindowModel(Dependencies deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  // deps has been moved from by now, so the body reads deps_.
  hotKey_ = new HotKeyRecorder(deps_.hotKeyStore, deps_.hotKeys, this);
  listed_ = filteredSections(deps_.listing, search_);
}

QStringList SettingsWindowModel::sectionIds() const {
  QStringList out;
  for (SettingsSection section : listed_) out << sectionInfo(section).id;
  return out;
}

// Only the list changes: the selected section and its pane stay, even if the search hides the
// section's row. selectionChanged lets the view look up the selection again in the new list.
void SettingsWindowModel::setSearchText(const QString& text) {
  if (text == search_) return;
  search_ = text;
  listed_ = filteredSections(deps_.listing, search_);
  emit listChanged();
  emit selectionChanged();
}

QString SettingsWindowModel::aboutVersion() const {
  const std::optional<QString> version =
      deps_.lib != nullptr ? installedVersion(*deps_.lib) : std::nullopt;
  return QStringLiteral("Version ") + version.value_or(QStringLiteral("preview"));
}

QString SettingsWindowModel::licenceText() const { return appLicenceText(); }

// A section outside the current list is ignored, be it held back by the build or filtered out by
// the search. selectionChanged goes out before the new pane exists; code that needs the pane waits
// for paneChanged.
void SettingsWindowModel::select(SettingsSection section) {
  if (!listed_.contains(section)) return;
  selected_ = section;
  emit selectionChanged();
  showPane(section);
}

void SettingsWindowModel::choose(const QString& id) {
  if (const std::optional<SettingsSection> section = settingsSectionFrom(id)) select(*section);
}

QString SettingsWindowModel::titleOf(const QString& id) const {
  const std::optional<SettingsSection> section = settingsSectionFrom(id);
  return section ? sectionInfo(*section).title : QString();
}

QString SettingsWindowModel::symbolOf(const QString& id) const {
  const std::optional<SettingsSection> section = settingsSectionFrom(id);
  return section ? sectionInfo(*section).symbol : QString();
}

QColor SettingsWindowModel::tileOf(const QString& id) const {
  const std::optional<SettingsSection> section = settingsSectionFrom(id);
  return section ? sectionInfo(*section).tile : QColor();
}

// Null means a pane without groups. deps_.settings must not be null, which SettingsWindow::show()
// sees to before it builds the model; a missing engine is handled per section.
std::unique_ptr<PreferencesContent> SettingsWindowModel::contentFor(SettingsSection section) const {
  Integrations& integrations = Integrations::shared();
  switch (section) {
    case SettingsSection::general:
      return std::make_unique<GeneralPreferences>(*deps_.settings);
    case SettingsSection::updates:
      return std::make_unique<UpdatesPreferences>(
          AppUpdater::shared(),
          deps_.lib != nullptr ? installedVersion(*deps_.lib).value_or(QString()) : QString());
    case SettingsSection::agents: {
      QObject* store = integrations.mcpStore();
      // The store is known here only as a QObject, so refresh is called by name; a rename would
      // show at run time and not in the compiler.
      if (store != nullptr) QMetaObject::invokeMethod(store, "refresh");
      return std::make_unique<AgentsPreferences>(store);
    }
    case SettingsSection::streamDeck: {
      QObject* store = integrations.streamDeckStore();
      if (store != nullptr) QMetaObject::invokeMethod(store, "refresh");
      return std::make_unique<StreamDeckPreferences>(store);
    }
    case SettingsSection::privacy:
      return std::make_unique<PrivacyPreferences>(*deps_.settings);
    case SettingsSection::about:
      if (deps_.lib == nullptr) return nullptr;
      return std::make_unique<AboutPreferences>(*deps_.lib);
    case SettingsSection::testing:
      return std::make_unique<TestingPreferences>(MockHardwareStore::shared(),
                                                  MockPairingStore::shared());
    case SettingsSection::account:
      if (deps_.lib == nullptr) return nullptr;
      return std::make_unique<PreferencesAccountViewController>(
          SidusStore::shared(), ConnectionStore::shared(), *deps_.lib);
    case SettingsSection::logs:
    case SettingsSection::intelligentLighting:
      // Their panes fill themselves; without them the pane holds no group.
      return nullptr;
  }
  // Reached only by a value outside the enum. With no default case the compiler can point out a
  // section left out of the switch.
  return nullptr;
}

void SettingsWindowModel::showPane(SettingsSection section) {
  // A pane is built afresh every time, also for the section already shown.
  PreferencePane* old = pane_;
  PreferencesLightingViewController* oldLighting = lighting_;
  PreferencesLogsViewController* oldLogs = logs_;
  pane_ = new PreferencePane(section, contentFor(section), this);
  lighting_ = section == SettingsSection::intelligentLighting
                  ? PreferencesLightingViewController::create(this)
                  : nullptr;
  logs_ = section == SettingsSection::logs ? PreferencesLogsViewController::create(this) : nullptr;
  // All three pointers are replaced before this signal, so the view never sees a mix of old and
  // new. The old objects go after it, through deleteLater(), because a binding or the click that
  // led here may still be using them.
  emit paneChanged();
  if (old != nullptr) old->deleteLater();
  if (oldLighting != nullptr) oldLighting->deleteLater();
  if (oldLogs != nullptr) oldLogs->deleteLater();
}

SettingsWindow::~SettingsWindow() {
  // The window goes with the QML engine it was built on; at exit that may be gone already.
  if (window_ != nullptr) window_->deleteLater();
}

// Reads "x y width height" as saveFrame() writes it: "-1200 80 900 600" is a frame on a screen to
// the left. An empty setting, a part that is no integer, or a width or height of 0 or less gives
// nothing, and build() centres the window.
std::optional<QRect> SettingsWindow::frameFrom(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 4) return std::nullopt;
  int values[4] = {};
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

void SettingsWindow::build() {
  const NativeLib& lib = NativeLib::shared();
  // The listing is taken once and lives as long as the window; panes registered later do not show
  // up.
  SettingsWindowModel::Dependencies deps{settings, &lib, SettingsListing::current(lib), hotKeyStore,
                                         hotKeys};
  auto* view = new QQuickView;
  auto* model = new SettingsWindowModel(std::move(deps), view);
  view->setResizeMode(QQuickView::SizeRootObjectToView);
  view->setMinimumSize(QSize(kSidebarWidth + kPaneWidth, kMinimumHeight));
  view->resize(kSidebarWidth + kPaneWidth, kMinimumHeight);
  // Must come before setSource(), which creates the root object with these properties.
  view->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(model)}});
  view->setSource(
      QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/Settings/SettingsView.qml")));
  if (view->status() != QQuickView::Ready) {
    for (const QQmlError& error : view->errors()) logApp(error.toString());
  }
  const auto retitle = [view, model] { view->setTitle(model->title()); };
  QObject::connect(model, &SettingsWindowModel::paneChanged, view, retitle);
  QObject::connect(view, &QWindow::visibleChanged, view, [this, view, model](bool visible) {
    if (visible) return;
    // A closed window takes the field with it: recording ends and the shortcut is grabbed again.
    if (model->hotKey()->recording()) model->hotKey()->setRecording(false);
    // A view that is not the current window must not overwrite the saved frame.
    if (window_ == view) saveFrame();
  });
  // A quit with the window open keeps its frame too.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, view, [this, view] {
    if (window_ == view && view->isVisible()) saveFrame();
  });
  // The saved frame, when it is still on a screen; otherwise centred.
  std::optional<QRect> frame =
      frameFrom(lib.getSettingString(QString::fromLatin1(kFrameKey), QString()));
  bool placed = false;
  if (frame) {
    for (const QScreen* screen : QGuiApplication::screens()) {
      // Any overlap is enough. A frame starting at x 2000 overlaps nothing once only a 1920 wide
      // screen at 0 is left, so the window is centred.
      if (screen->availableGeometry().intersects(*frame)) placed = true;
    }
  }
  if (placed) {
    view->setGeometry(*frame);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    view->setPosition(screen->availableGeometry().center() -
                      QPoint(view->width() / 2, view->height() / 2));
  }
  // Assigned last, so nothing that fires during the set-up above can save a frame.
  window_ = view;
  model_ = model;
}

void SettingsWindow::saveFrame() const {
  if (window_ == nullptr) return;
  // geometry() leaves out the system's title bar and border, and setGeometry() in build() does
  // too, so the window does not creep from one opening to the next.
  const QRect frame = window_->geometry();
  NativeLib::shared().setSettingString(QString::fromLatin1(kFrameKey),
                                       QStringLiteral("%1 %2 %3 %4")
                                           .arg(frame.x())
                                           .arg(frame.y())
                                           .arg(frame.width())
                                           .arg(frame.height()));
}

// While onboarding is needed it is shown in place of the settings and the requested section is
// dropped. An unknown id keeps the current pane.
void SettingsWindow::show(const QString& sectionId) {
  OnboardingController& onboarding = OnboardingController::shared();
  if (onboarding.isNeeded()) {
    onboarding.present();
    return;
  }
  // A closed window is only hidden, so it comes back with its pane and search.
  if (window_ == nullptr) {
    // Without the app's settings there is nothing to show yet.
    if (settings == nullptr) return;
    build();
    logApp(QStringLiteral("settings opened"));
  }
  if (const std::optional<SettingsSection> section = settingsSectionFrom(sectionId)) {
    model_->select(*section);
  }
  bringForward();
}

bool SettingsWindow::isShown() const {
  // A minimised window counts as shown, even where it is reported as not visible.
  return window_ != nullptr && (window_->isVisible() || window_->windowState() == Qt::WindowMinimized);
}

void SettingsWindow::bringForward() {
  if (window_ == nullptr) return;
  // A minimised window is restored first; raising then changes the stacking and requestActivate()
  // asks for the keyboard focus.
  if (window_->windowState() & Qt::WindowMinimized) window_->showNormal();
  window_->show();
  window_->raise();
  window_->requestActivate();
}

}  // namespace lumora::app
