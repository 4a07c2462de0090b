#include "app/engine/native_lib.h"

#include <dlfcn.h>

#include <QHash>
#include <QLocale>
#include <QStringList>
#include <cstdio>

#include "app/engine/native_dylib.h"
#include "app/engine/utf8_arg.h"

namespace lumora::app {
namespace {

// Written once by the first binding that has them, then only read, from any thread.
std::atomic<decltype(NativeFunctionTable::lm_log_write)> g_log_write{nullptr};
std::atomic<decltype(NativeFunctionTable::lm_logs_query)> g_logs_query{nullptr};
std::atomic<decltype(NativeFunctionTable::lm_string_free)> g_logs_free{nullptr};
std::atomic<decltype(NativeFunctionTable::lm_logs_export)> g_logs_export{nullptr};

template <class F>
void publishOnce(std::atomic<F>& slot, F value) {
  F expected = nullptr;
  if (value != nullptr) slot.compare_exchange_strong(expected, value);
}

}  // namespace

const char* NativeLib::settingName(SettingKey key) {
  switch (key) {
    case SettingKey::theme:
      return "Lumora_Theme";
    case SettingKey::analyticsConsent:
      return "Privacy_Analytics";
    case SettingKey::errorReportingConsent:
      return "Privacy_ErrorReporting";
    case SettingKey::bluetoothNoticeDismissed:
      return "Bluetooth_UnavailableNoticeDismissed";
    case SettingKey::onboardingFinished:
      return "Onboarding_Finished";
    case SettingKey::trayCalloutHandled:
      return "Startup_TrayCalloutHandled";
    case SettingKey::keepLightsConnected:
      return "Lights_KeepConnected";
    case SettingKey::looksWelcomeSamples:
      return "Debug_LooksWelcomeSamples";
    case SettingKey::mcpBridgeUserUninstalled:
      return "MCPBridgeUserUninstalled";
    case SettingKey::looksRegionHintShowsRemaining:
      return "LooksRegionHintShowsRemaining";
  }
  return "";
}

std::optional<NativeLib::LogLevel> NativeLib::logLevelFrom(int64_t raw) {
  if (raw < 0 || raw > 3) return std::nullopt;
  return static_cast<LogLevel>(raw);
}

NativeLib& NativeLib::shared() {
  static NativeLib instance(NativeDylib::candidatePaths());
  // Once: an app without its engine does nothing visible, so it says why on standard error;
  // a bound one leaves the line in the engine's log.
  [[maybe_unused]] static const bool reported = [] {
    if (instance.isLoaded()) {
      NativeLib::log(LogLevel::info, QStringLiteral("app"), instance.statusText());
    } else {
      std::fprintf(stderr, "lumora: %s\n", instance.statusText().toUtf8().constData());
    }
    return true;
  }();
  return instance;
}

NativeLib::NativeLib(const std::vector<std::string>& candidates) { load(candidates); }

void NativeLib::load(const std::vector<std::string>& candidates) {
  QStringList tried;
  for (const std::string& path : candidates) {
    tried << QString::fromStdString(path);
    library_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library_ != nullptr) break;
  }
  if (library_ == nullptr) {
    status_ = QStringLiteral("native: libLumora.Native.so not found (tried: ") +
              tried.join(QStringLiteral(", ")) + QStringLiteral(")");
    return;
  }
  // The first required name missing stops the binding with the table left empty.
#define LM_CHECK_REQUIRED(name) \
  if (missing_.isEmpty() && ::dlsym(library_, #name) == nullptr) missing_ = QStringLiteral(#name);
  LM_REQUIRED_FUNCTIONS(LM_CHECK_REQUIRED)
#undef LM_CHECK_REQUIRED
  if (!missing_.isEmpty()) {
    status_ = QStringLiteral("native: expected symbols missing in dylib");
    return;
  }
  LookUpAll(library_, table_, [](const char*) {});
  publishOnce(g_log_write, table_.lm_log_write);
  publishOnce(g_logs_query, table_.lm_logs_query);
  publishOnce(g_logs_free, table_.lm_string_free);
  publishOnce(g_logs_export, table_.lm_logs_export);
  loaded_ = true;
  char* version = table_.lm_version();
  version_ = version == nullptr ? QStringLiteral("?") : take(version);
  // The engine's one-time construction runs inside this first call into its facade.
  const int32_t lights = table_.lm_light_count();
  status_ = QStringLiteral("native OK — ") + version_ + QStringLiteral("; ") +
            QString::number(lights) + QStringLiteral(" lights");
}

QString NativeLib::take(char* text) const {
  if (text == nullptr) return {};
  QString out = QString::fromUtf8(text);
  table_.lm_string_free(text);
  return out;
}

void NativeLib::checkThread(const char* wrapper) const {
  if (std::this_thread::get_id() == owner_) return;
  log(LogLevel::warning, QStringLiteral("app"),
      QStringLiteral("%1 was called off the main thread").arg(QLatin1String(wrapper)));
}

std::optional<QUrl> NativeLib::parseLink(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty()) return std::nullopt;
  return url;
}

// ---- lights, settings and app information ----

QList<ToneOption> NativeLib::tones(int32_t handle) const {
  if (!loaded_) return {};
  checkThread("tones");
  const int32_t n = table_.lm_light_tone_count(handle);
  QList<ToneOption> out;
  for (int32_t i = 0; i < n; ++i) {
    ToneOption tone;
    tone.id = take(table_.lm_light_tone_id(handle, i));
    tone.label = take(table_.lm_light_tone_label(handle, i));
    const int32_t control = table_.lm_light_tone_control(handle, i);
    tone.control = control == 1   ? ToneControl::hue
                   : control == 2 ? ToneControl::rgbw
                                  : ToneControl::temperature;
    tone.colourAccurate = table_.lm_light_tone_accurate(handle, i) != 0;
    out.push_back(tone);
  }
  return out;
}

void NativeLib::selectTone(int32_t handle, const QString& toneId) const {
  if (!loaded_) return;
  checkThread("selectTone");
  table_.lm_light_select_tone(handle, Utf8(toneId));
}

void NativeLib::rename(int32_t handle, const QString& name) const {
  if (!loaded_) return;
  checkThread("rename");
  table_.lm_light_rename(handle, Utf8(name));
}

int32_t NativeLib::getSettingInt(SettingKey key, int32_t fallback) const {
  if (table_.lm_setting_get_int == nullptr) return fallback;
  checkThread("getSettingInt");
  return table_.lm_setting_get_int(settingName(key), fallback);
}

void NativeLib::setSettingInt(SettingKey key, int32_t value) const {
  if (table_.lm_setting_set_int == nullptr) return;
  checkThread("setSettingInt");
  table_.lm_setting_set_int(settingName(key), value);
}

bool NativeLib::getSettingBool(SettingKey key, bool fallback) const {
  if (table_.lm_setting_get_bool == nullptr) return fallback;
  checkThread("getSettingBool");
  return table_.lm_setting_get_bool(settingName(key), fallback ? 1 : 0) != 0;
}

void NativeLib::setSettingBool(SettingKey key, bool value) const {
  if (table_.lm_setting_set_bool == nullptr) return;
  checkThread("setSettingBool");
  table_.lm_setting_set_bool(settingName(key), value ? 1 : 0);
}

QString NativeLib::getSettingString(const QString& key, const QString& fallback) const {
  if (table_.lm_setting_get_string == nullptr) return fallback;
  checkThread("getSettingString");
  return take(table_.lm_setting_get_string(Utf8(key), Utf8(fallback)));
}

void NativeLib::setSettingString(const QString& key, const QString& value) const {
  if (table_.lm_setting_set_string == nullptr) return;
  checkThread("setSettingString");
  table_.lm_setting_set_string(Utf8(key), Utf8(value));
}

bool NativeLib::supportsIcons() const {
  bool all = true;
#define LM_ICON_BOUND(ret, name, params, guard) all = all && table_.name != nullptr;
  LM_ICON_FUNCTIONS(LM_ICON_BOUND)
#undef LM_ICON_BOUND
  return all;
}

QString NativeLib::iconAsset(int32_t kind) const {
  if (table_.lm_icon_asset == nullptr) return {};
  checkThread("iconAsset");
  return take(table_.lm_icon_asset(kind));
}

std::optional<double> NativeLib::commitTypedValue(const QString& text, bool edited,
                                                  TypedSide side) const {
  if (!loaded_ || table_.lm_commit_typed_value == nullptr) return std::nullopt;
  checkThread("commitTypedValue");
  QString separator = QLocale().decimalPoint();
  if (separator.isEmpty()) separator = QStringLiteral(".");
  double value = 0;
  const int32_t committed = table_.lm_commit_typed_value(
      Utf8(text), Utf8(separator), edited ? 1 : 0, static_cast<int32_t>(side), &value);
  if (committed == 0) return std::nullopt;
  return value;
}

std::optional<QString> NativeLib::appVersion() const {
  if (table_.lm_app_version == nullptr) return std::nullopt;
  QString text = take(table_.lm_app_version());
  if (text.isEmpty()) return std::nullopt;
  return text;
}

std::optional<QUrl> NativeLib::link(char* (*function)(), const char* wrapper) const {
  if (!loaded_ || function == nullptr) return std::nullopt;
  checkThread(wrapper);
  return parseLink(take(function()));
}

std::optional<QUrl> NativeLib::changelogURL() const {
  return link(table_.lm_link_changelog, "changelogURL");
}
std::optional<QUrl> NativeLib::helpURL() const { return link(table_.lm_link_help, "helpURL"); }
std::optional<QUrl> NativeLib::privacyURL() const {
  return link(table_.lm_link_privacy, "privacyURL");
}
std::optional<QUrl> NativeLib::termsURL() const { return link(table_.lm_link_terms, "termsURL"); }
std::optional<QUrl> NativeLib::communityURL() const {
  return link(table_.lm_link_community, "communityURL");
}

std::optional<QUrl> NativeLib::brandSupportURL(const QString& brand) const {
  if (!loaded_ || table_.lm_link_brand_support == nullptr) return std::nullopt;
  checkThread("brandSupportURL");
  return parseLink(take(table_.lm_link_brand_support(Utf8(brand))));
}

std::optional<QUrl> NativeLib::tuyaGuideURL(TuyaGuideLink guide) const {
  if (!loaded_ || table_.lm_link_tuya_guide == nullptr) return std::nullopt;
  checkThread("tuyaGuideURL");
  const char* key = guide == TuyaGuideLink::platform ? "platform" : "tinytuya";
  return parseLink(take(table_.lm_link_tuya_guide(key)));
}

// ---- groups and the navigator ----

QString NativeLib::groupName(const QString& groupId) const {
  if (table_.lm_group_name == nullptr) return {};
  checkThread("groupName");
  return take(table_.lm_group_name(Utf8(groupId)));
}

void NativeLib::groupDelete(const QString& groupId) const {
  if (table_.lm_group_delete == nullptr) return;
  checkThread("groupDelete");
  table_.lm_group_delete(Utf8(groupId));
}

void NativeLib::groupRename(const QString& groupId, const QString& name) const {
  if (table_.lm_group_rename == nullptr) return;
  checkThread("groupRename");
  table_.lm_group_rename(Utf8(groupId), Utf8(name));
}

void NativeLib::groupRemoveMember(const QString& lightId) const {
  if (table_.lm_group_remove_member == nullptr) return;
  checkThread("groupRemoveMember");
  table_.lm_group_remove_member(Utf8(lightId));
}

QList<CoreNavRow> NativeLib::navLayout(const QString& orderKey,
                                       const QList<QString>& collapsed) const {
  const auto& t = table_;
  if (t.lm_nav_layout == nullptr || t.lm_nav_row_id == nullptr || t.lm_nav_row_kind == nullptr) {
    return {};
  }
  checkThread("navLayout");
  const int32_t n = t.lm_nav_layout(Utf8(orderKey), Utf8(QStringList(collapsed).join(',')));
  QList<CoreNavRow> out;
  if (n <= 0) return out;
  out.reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    CoreNavRow row;
    row.id = take(t.lm_nav_row_id(i));
    row.kind =
        navCase<CoreNavRowKind, 4>(t.lm_nav_row_kind(i)).value_or(CoreNavRowKind::looseLight);
    out.push_back(row);
  }
  return out;
}

CoreNavDecision NativeLib::navDropDecide(const QString& dragged, CoreNavZone zone,
                                         const QString& over, CoreNavBand band,
                                         bool withChanges) const {
  const auto& t = table_;
  if (t.lm_nav_drop_decide == nullptr || t.lm_nav_drop_string == nullptr ||
      t.lm_nav_drop_int == nullptr) {
    return {};
  }
  checkThread("navDropDecide");
  CoreNavDecision d;
  d.hint = navCase<CoreNavHint, 5>(t.lm_nav_drop_decide(Utf8(dragged), static_cast<int32_t>(zone),
                                                        Utf8(over), static_cast<int32_t>(band)))
               .value_or(CoreNavHint::none);
  d.highlight = take(t.lm_nav_drop_string(0));
  d.mark = take(t.lm_nav_drop_string(1));
  d.markBelow = t.lm_nav_drop_int(0) != 0;
  d.landing = take(t.lm_nav_drop_string(2));
  // Planning the whole drop costs more than the decision: asked for only on request.
  if (withChanges) d.changes = t.lm_nav_drop_int(1) != 0;
  return d;
}

bool NativeLib::navDropChanges() const {
  if (table_.lm_nav_drop_int == nullptr) return false;
  checkThread("navDropChanges");
  return table_.lm_nav_drop_int(1) != 0;
}

std::optional<QString> NativeLib::navDropPerform(const QString& dragged, CoreNavZone zone,
                                                 const QString& over, CoreNavBand band) const {
  if (table_.lm_nav_drop_perform == nullptr) return std::nullopt;
  checkThread("navDropPerform");
  char* answer = table_.lm_nav_drop_perform(Utf8(dragged), static_cast<int32_t>(zone), Utf8(over),
                                            static_cast<int32_t>(band));
  if (answer == nullptr) return std::nullopt;
  return take(answer);
}

// ---- the engine log ----

bool NativeLib::logsToEngine() { return g_log_write.load() != nullptr; }

void NativeLib::log(LogLevel level, const QString& tag, const QString& message) {
  const auto write = g_log_write.load();
  if (write == nullptr) return;
  write(static_cast<int32_t>(level), Utf8(tag), Utf8(message));
}

void NativeLib::logDiagnostic(LogLevel level, const QString& tag, const QString& message) {
#ifdef NDEBUG
  constexpr bool kDebugRun = false;
#else
  constexpr bool kDebugRun = true;
#endif
  const bool engine = logsToEngine();
  if (!engine || (kDebugRun && level < LogLevel::warning)) {
    std::fprintf(stderr, "[%s] %s\n", tag.toUtf8().constData(), message.toUtf8().constData());
  }
  log(level, tag, message);
}

std::optional<QByteArray> NativeLib::queryLogs(const QString& search, LogLevel minLevel) {
  const auto query = g_logs_query.load();
  const auto release = g_logs_free.load();
  if (query == nullptr || release == nullptr) return std::nullopt;
  char* answer = query(Utf8(search), static_cast<int32_t>(minLevel));
  if (answer == nullptr) return std::nullopt;
  QByteArray bytes(answer);
  release(answer);
  return bytes;
}

int32_t NativeLib::exportLogs(const QString& destination) {
  const auto write = g_logs_export.load();
  if (write == nullptr) return 0;
  return write(Utf8(destination));
}

}  // namespace lumora::app
