// The app's binding of the engine: libLumora.Native.so is opened with dlopen at run time and its
// functions looked up by name into the table built from native.h's one list. The typed wrappers
// below are the app's only way into the engine besides that table. They never fail: with the
// engine or a function missing they answer a neutral value. Every wrapper belongs to the main
// thread (the one that bound); a call from another thread is logged and still made there.
#pragma once

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/core_nav.h"
#include "app/engine/native_pairing.h"
#include "app/engine/native_pairing_tuya.h"
#include "app/engine/prop_id.h"
#include "app/engine/tone_option.h"
#include "lumora/native_table.h"

namespace lumora::app {

class NativeLib {
 public:
  // The engine settings the app addresses by number, with their engine names.
  enum class SettingKey : int32_t {
    theme = 0,
    analyticsConsent = 1,
    errorReportingConsent = 2,
    bluetoothNoticeDismissed = 3,
    onboardingFinished = 4,
    trayCalloutHandled = 5,
    keepLightsConnected = 6,
    looksWelcomeSamples = 7,
    mcpBridgeUserUninstalled = 8,
    looksRegionHintShowsRemaining = 9,
  };
  static const char* settingName(SettingKey key);

  enum class LogLevel : int32_t { debug = 0, info = 1, warning = 2, error = 3 };
  static std::optional<LogLevel> logLevelFrom(int64_t raw);

  enum class TuyaGuideLink { platform, tinytuya };
  // How the engine reads the sign of a typed number; the slider fields pass asTyped.
  enum class TypedSide : int32_t { asTyped = 0, aboveZero = 1, belowZero = 2 };

  // When the app starts a group of makers, as the engine's start order numbers it.
  enum class MakerStart : int32_t { launch = 0, usbAccess = 1, bluetooth = 2 };
  // The makers' start functions for `moment`, in the engine's order (lm_start_order; without it,
  // the fixed order when lm_start_elgato is bound), each bound; a name the library lacks is left
  // out. Absent for an engine without per-maker starts.
  std::optional<std::vector<void (*)()>> makerStarts(MakerStart moment) const;

  // Who started an all-lights toggle, passed to the engine as its number.
  enum class ToggleSource : int32_t { ui = 0, menuBar = 1, shortcut = 2 };
  // One all-lights toggle; it holds engine function pointers only, so it may run on any thread.
  // Its text names what a restore brought back ("" when nothing was named).
  using ToggleAction = std::function<QString()>;

  // Where a dragged scene card would land in the column under the pointer.
  struct SceneDropTarget {
    int32_t gap = 0;   // cards, in the order sent, whose middle is not below y
    int32_t slot = 0;  // the card's place in the column once taken out of its old one
    bool isNoOp = false;
    friend bool operator==(const SceneDropTarget&, const SceneDropTarget&) = default;
  };
  // The blocking begin and cancel of a scene draft, with the engine's text release, for the
  // draft store's own queue: plain function pointers, usable on any thread.
  struct SceneDraftLifecycle {
    char* (*begin)(const char* sceneId) = nullptr;
    void (*cancel)(const char* token) = nullptr;
    void (*free)(char* text) = nullptr;
  };

  using SavedConnection = app::SavedConnection;
  using HaServerCandidate = app::HaServerCandidate;
  using TuyaLightCandidate = app::TuyaLightCandidate;
  using TuyaEntry = app::TuyaEntry;
  using TuyaCloudProblem = app::TuyaCloudProblem;
  using TuyaCloudOutcome = app::TuyaCloudOutcome;
  using HueBridgeCandidate = app::HueBridgeCandidate;

  // The process's binder: the first access binds, on the calling (main) thread.
  static NativeLib& shared();

  // Binds from `candidates` at once; for tests and the shared instance.
  explicit NativeLib(const std::vector<std::string>& candidates);
  NativeLib(const NativeLib&) = delete;
  NativeLib& operator=(const NativeLib&) = delete;

  bool isLoaded() const { return loaded_; }
  const QString& statusText() const { return status_; }
  const QString& version() const { return version_; }
  // The first required function the opened library lacks; empty when none is missing.
  const QString& missingFunction() const { return missing_; }
  // For the stores that call a function without conversion; a slot is null when not bound.
  const NativeFunctionTable& table() const { return table_; }
  // Tests only: a slot set to null stands for an engine without that function.
  NativeFunctionTable& tableForTests() { return table_; }
  // The opened library, null when none opened.
  void* library() const { return library_; }

  // Lights, settings and app information.
  QList<ToneOption> tones(int32_t handle) const;
  void selectTone(int32_t handle, const QString& toneId) const;
  void rename(int32_t handle, const QString& name) const;
  int32_t getSettingInt(SettingKey key, int32_t fallback) const;
  void setSettingInt(SettingKey key, int32_t value) const;
  bool getSettingBool(SettingKey key, bool fallback) const;
  void setSettingBool(SettingKey key, bool value) const;
  QString getSettingString(const QString& key, const QString& fallback) const;
  void setSettingString(const QString& key, const QString& value) const;
  bool supportsIcons() const;
  QString iconAsset(int32_t kind) const;
  std::optional<double> commitTypedValue(const QString& text, bool edited, TypedSide side) const;
  std::optional<QString> appVersion() const;
  std::optional<QUrl> changelogURL() const;
  std::optional<QUrl> helpURL() const;
  std::optional<QUrl> privacyURL() const;
  std::optional<QUrl> termsURL() const;
  std::optional<QUrl> communityURL() const;
  std::optional<QUrl> brandSupportURL(const QString& brand) const;
  std::optional<QUrl> tuyaGuideURL(TuyaGuideLink link) const;

  // The all-lights switch and effects.
  std::optional<ToggleAction> toggleAllLightsEntry(ToggleSource from) const;
  // The same over any table (the richest bound function wins).
  static std::optional<ToggleAction> toggleEntryFrom(const NativeFunctionTable& table,
                                                     ToggleSource from);
  QString lightsRestoreName() const;
  // colourARGB 0 plays the effect in the light's own settings.
  void lightPlayEffect(int32_t handle, const QString& effectId, uint32_t colourARGB) const;

  // Scenes.
  QString sceneName(const QString& sceneId) const;
  QString sceneCapture(const QString& name) const;
  void sceneRecapture(const QString& sceneId) const;
  void sceneRename(const QString& sceneId, const QString& name) const;
  void sceneDelete(const QString& sceneId) const;
  void sceneApply(const QString& sceneId) const;
  // Applies the scene where the engine cannot toggle.
  void sceneToggle(const QString& sceneId) const;
  std::optional<int32_t> sceneColumn(const QString& sceneId) const;
  bool sceneMove(const QString& sceneId, int32_t column, int32_t slot) const;
  // `cards`: the column under the pointer, top to bottom, in y's coordinates (y grows down).
  std::optional<SceneDropTarget> sceneDropTarget(double y, const QList<QRectF>& cards,
                                                 std::optional<int32_t> dragged) const;

  // Scene links; `kind` 0 is Kivo Studio, 1 OBS. The JSON texts are passed on unparsed.
  QString sceneLinkStatusText(int32_t kind) const;
  QString sceneLinkActionText(int32_t kind) const;
  QString sceneLinkRunActionJSON(int32_t kind, const QString& action) const;
  QString sceneLinkChoicesJSON(int32_t kind, const QString& sceneId) const;
  void sceneLinkToggle(int32_t kind, const QString& sceneId, const QString& outsideId) const;

  // Scene drafts, addressed by the token the draft's begin answered.
  bool supportsSceneDrafts() const;
  QString sceneDraftName(const QString& token) const;
  void sceneDraftSetName(const QString& token, const QString& name) const;
  bool sceneDraftCanSave(const QString& token) const;
  int32_t sceneDraftAbsentCount(const QString& token) const;
  QList<QString> sceneDraftRowLightIds(const QString& token) const;
  QList<QString> sceneDraftAddableLightIds(const QString& token) const;
  bool sceneDraftAddLight(const QString& token, const QString& lightId) const;
  bool sceneDraftRemoveLight(const QString& token, const QString& lightId) const;
  void sceneDraftSelectTone(const QString& token, const QString& lightId,
                            const QString& toneId) const;
  int32_t sceneDraftGetInt(const QString& token, const QString& lightId, PropId key) const;
  double sceneDraftGetDouble(const QString& token, const QString& lightId, PropId key) const;
  QString sceneDraftGetString(const QString& token, const QString& lightId, PropId key) const;
  uint32_t sceneDraftGetColor(const QString& token, const QString& lightId, PropId key) const;
  void sceneDraftSetInt(const QString& token, const QString& lightId, PropId key,
                        int32_t value) const;
  void sceneDraftSetDouble(const QString& token, const QString& lightId, PropId key,
                           double value) const;
  QString sceneDraftSave(const QString& token) const;
  // Present exactly when the engine is loaded and begin, cancel and the text release are bound.
  std::optional<SceneDraftLifecycle> sceneDraftLifecycle() const;

  // Pairing and saved connections.
  QList<AmaranCandidate> amaranCandidates() const;
  void amaranProvision(const QString& deviceId, const QString& name) const;
  // The last amaran pairing error, empty when there is none.
  QString amaranPairingError() const;
  // Starts an amaran vendor-cloud sign-in (region 1 Europe, 2 China, else the United States);
  // the outcome arrives through the vendor-cloud status callback. Nothing without an engine.
  void sidusSignIn(const QString& email, const QString& password, int32_t region) const;
  // The amaran vendor-cloud account as the engine holds it now; all empty without the engine.
  struct SidusAccount {
    bool signedIn = false;
    QString email, lastError, lastMessage;
    // One "icon<TAB>name" line per imported light; empty without the optional function.
    QString importedLights;
  };
  SidusAccount sidusAccount() const;
  void haPairBegin(const QString& address, const QString& token) const;
  QString haPairMessage() const;
  QString haPairPairedName() const;
  QList<HaServerCandidate> haPairCandidates() const;
  std::optional<QUrl> haTokenPage(const QString& address) const;
  void huePairBegin(const QString& address) const;
  QString huePairMessage() const;
  QString huePairPairedName() const;
  QList<HueBridgeCandidate> huePairCandidates() const;
  // Elgato Wi-Fi set-up and Razer Wi-Fi pairing; the passwords go to the engine unchanged.
  void elgatoSetupProvision(const QString& ssid, const QString& passphrase) const;
  QString elgatoSetupMessage() const;
  QString elgatoSetupSsid() const;
  QString razerPairError() const;
  QString razerPairFound() const;
  QStringList razerPairNetworks() const;
  void razerPairProvision(const QString& ssid, const QString& password) const;
  QList<GodoxCandidate> godoxCandidates() const;
  QList<GodoxModel> godoxModels() const;
  void godoxProvision(const QString& deviceId, const QString& name, int model) const;
  void godoxChangeModel(const QString& lightId, int model) const;
  bool godoxOwnsLight(const QString& lightId) const;
  int godoxModelOf(const QString& lightId) const;
  // Whether the model at `index` matches the search `query`; every model does without the
  // engine's matcher.
  bool godoxModelMatches(int index, const QString& query) const;
  QString godoxPairingError() const;
  QList<SavedConnection> savedConnections() const;
  void forgetConnection(const QString& id) const;
  // The other-subnet scan: the text goes as typed (the engine trims it).
  void subnetScan(const QString& subnet) const;
  QString subnetError() const;
  QStringList savedSubnets() const;
  void subnetRemove(const QString& subnet) const;
  // Smart Life (Tuya) pairing and the Tuya cloud lookup. The entries of a text are read only
  // with all five entry functions bound; otherwise the text is not sent.
  void tuyaPairBegin(const QString& devId, const QString& localKey, const QString& address,
                     const QString& name) const;
  QString tuyaPairMessage() const;
  QString tuyaPairPairedName() const;
  QList<TuyaLightCandidate> tuyaPairCandidates() const;
  QList<TuyaEntry> tuyaPairEntries(const QString& text) const;
  void tuyaPairBeginEntry(const QString& text, int index, const QString& name) const;
  void tuyaCloudFind(const QString& accessId, const QString& accessSecret) const;
  // Present only while the engine holds a finished lookup's outcome.
  std::optional<TuyaCloudOutcome> tuyaCloudOutcome() const;
  void tuyaPairBeginCloud(int index, const QString& name) const;

  // Groups and the navigator.
  QString groupName(const QString& groupId) const;
  void groupDelete(const QString& groupId) const;
  void groupRename(const QString& groupId, const QString& name) const;
  void groupRemoveMember(const QString& lightId) const;
  QList<CoreNavRow> navLayout(const QString& orderKey, const QList<QString>& collapsed) const;
  CoreNavDecision navDropDecide(const QString& dragged, CoreNavZone zone, const QString& over,
                                CoreNavBand band, bool withChanges) const;
  // Whether the engine's last drop decision changes the order (its plan of the drop); false
  // without lm_nav_drop_int.
  bool navDropChanges() const;
  std::optional<QString> navDropPerform(const QString& dragged, CoreNavZone zone,
                                        const QString& over, CoreNavBand band) const;

  // Telemetry, error reports and feedback.
  void orvexConfigure(int32_t platform, const QString& language, const QString& osVersion,
                      const QString& deviceModel, const QString& deviceModelId,
                      const QString& deviceArch) const;
  void sentryInit(const QString& osRawDescription) const;
  void feedbackSend(const QString& email, const QString& comments, const QString& data) const;
  bool feedbackEmailValid(const QString& text) const;
  // Function values over the bound pointers only, callable later from any thread.
  using CrashCapture =
      std::function<QString(const QString& title, const QString& reason, const QString& detail)>;
  using CrashWasReported = std::function<bool(int32_t pid, std::chrono::system_clock::time_point,
                                              std::chrono::system_clock::time_point)>;
  std::optional<CrashCapture> sentryCaptureCrashEntry() const;
  std::optional<CrashWasReported> sentryCrashWasReportedEntry() const;

  // The engine log through the process-wide pointers: any thread, nothing without an engine.
  static void log(LogLevel level, const QString& tag, const QString& message);
  // Whether `log` reaches an engine (which also copies warnings and errors to standard error).
  static bool logsToEngine();
  // A line for the app's log that a developer also reads on standard error: `log`, and
  // "[tag] message" on standard error where the engine does not copy it there (no engine, or
  // below warning in a debug build).
  static void logDiagnostic(LogLevel level, const QString& tag, const QString& message);
  // The log query's JSON answer, absent without an engine or answer. Any thread.
  static std::optional<QByteArray> queryLogs(const QString& search, LogLevel minLevel);
  // 1 when the export was written; 0 also when there is no export function. Any thread.
  static int32_t exportLogs(const QString& destination);

 private:
  void load(const std::vector<std::string>& candidates);
  QString take(char* text) const;
  // Logs a call from a thread other than the binder's; the call still runs where it is.
  void checkThread(const char* wrapper) const;
  std::optional<QUrl> link(char* (*function)(), const char* wrapper) const;
  static std::optional<QUrl> parseLink(const QString& text);

  NativeFunctionTable table_;
  void* library_ = nullptr;
  bool loaded_ = false;
  QString status_ = QStringLiteral("native: not loaded");
  QString version_;
  QString missing_;
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace lumora::app
