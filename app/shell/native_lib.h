// The app's binding of the engine: libLumora.Native.so is opened with dlopen at run time and its
// functions looked up by name into the table built from native.h's one list. The typed wrappers
// below are the app's only way into the engine besides that table. They never fail: with the
// engine or a function missing they answer a neutral value. Every wrapper belongs to the main
// thread (the one that bound); a call from another thread is logged and still made there.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/core_nav.h"
#include "app/stores/tone_option.h"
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
  };
  static const char* settingName(SettingKey key);

  enum class LogLevel : int32_t { debug = 0, info = 1, warning = 2, error = 3 };
  static std::optional<LogLevel> logLevelFrom(int64_t raw);

  enum class TuyaGuideLink { platform, tinytuya };
  // How the engine reads the sign of a typed number; the slider fields pass asTyped.
  enum class TypedSide : int32_t { asTyped = 0, aboveZero = 1, belowZero = 2 };

  struct SavedConnection {
    QString id;
    QString title;
    QString detail;
    friend bool operator==(const SavedConnection&, const SavedConnection&) = default;
  };
  struct HaServerCandidate {
    QString name;
    QString url;
    bool paired = false;
    friend bool operator==(const HaServerCandidate&, const HaServerCandidate&) = default;
  };

  // The process's binder: the first access binds, on the calling (main) thread.
  static NativeLib& shared();

  // Binds from `candidates` at once; for tests and the shared instance.
  explicit NativeLib(const std::vector<std::string>& candidates);
  NativeLib(const NativeLib&) = delete;
  NativeLib& operator=(const NativeLib&) = delete;

  bool isLoaded() const { return loaded_; }
  const QString& statusText() const { return status_; }
  const QString& version() const { return version_; }
  // For the stores that call a function without conversion; a slot is null when not bound.
  const NativeFunctionTable& table() const { return table_; }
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

  // Pairing and saved connections.
  // Starts an amaran vendor-cloud sign-in (region 1 Europe, 2 China, else the United States);
  // the outcome arrives through the vendor-cloud status callback. Nothing without an engine.
  void sidusSignIn(const QString& email, const QString& password, int32_t region) const;
  void haPairBegin(const QString& address, const QString& token) const;
  QString haPairMessage() const;
  QString haPairPairedName() const;
  QList<HaServerCandidate> haPairCandidates() const;
  std::optional<QUrl> haTokenPage(const QString& address) const;
  QList<SavedConnection> savedConnections() const;
  void forgetConnection(const QString& id) const;

  // Groups and the navigator.
  QString groupName(const QString& groupId) const;
  void groupDelete(const QString& groupId) const;
  void groupRename(const QString& groupId, const QString& name) const;
  void groupRemoveMember(const QString& lightId) const;
  QList<CoreNavRow> navLayout(const QString& orderKey, const QList<QString>& collapsed) const;
  CoreNavDecision navDropDecide(const QString& dragged, CoreNavZone zone, const QString& over,
                                CoreNavBand band, bool withChanges) const;
  std::optional<QString> navDropPerform(const QString& dragged, CoreNavZone zone,
                                        const QString& over, CoreNavBand band) const;

  // The engine log through the process-wide pointers: any thread, nothing without an engine.
  static void log(LogLevel level, const QString& tag, const QString& message);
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
  std::thread::id owner_ = std::this_thread::get_id();
};

}  // namespace lumora::app
