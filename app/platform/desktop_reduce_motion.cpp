#include "app/platform/desktop_reduce_motion.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <utility>

// GIO's headers name a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

namespace lumora::app {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
constexpr char kGnomeSchema[] = "org.gnome.desktop.interface";
constexpr char kAnimationsKey[] = "enable-animations";
const QString kGnome = QString::fromLatin1(kGnomeSchema);
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kKde = QStringLiteral("org.kde.kdeglobals.KDE");

// The last value of `key` in `[group]` of a desktop ini file. Read by hand: QSettings would take
// KDE's "[$i]" markers and commas for syntax of its own.
std::optional<QString> iniValue(const QString& path, const QString& group, const QString& key) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return std::nullopt;
  QString section;
  std::optional<QString> found;
  while (!file.atEnd()) {
    const QString line = QString::fromUtf8(file.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2);
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (section != group || eq < 0) continue;
    QString name = line.left(eq).trimmed();
    if (const qsizetype marker = name.indexOf(QStringLiteral("[$")); marker >= 0) {
      name = name.left(marker);
    }
    if (name == key) found = line.mid(eq + 1).trimmed();
  }
  return found;
}

// A portal value arrives wrapped in one variant or, from the older Read, two.
QVariant unwrapped(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

// GNOME's interface settings, when the schema is installed with a boolean `enable-animations`;
// otherwise none. GSettings aborts on a schema or key it does not know, so both are looked up
// first. An empty `folder` is the system's schemas.
GSettings* gnomeInterface(const QString& folder) {
  GSettingsSchemaSource* source = nullptr;
  if (folder.isEmpty()) {
    source = g_settings_schema_source_get_default();
    if (source) g_settings_schema_source_ref(source);
  } else {
    source = g_settings_schema_source_new_from_directory(QFile::encodeName(folder).constData(),
                                                         nullptr, FALSE, nullptr);
  }
  if (!source) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kGnomeSchema, TRUE);
  g_settings_schema_source_unref(source);
  if (!schema) return nullptr;
  GSettings* settings = nullptr;
  // A schema without a path is relocatable: not GNOME's, and GSettings aborts without one.
  if (g_settings_schema_has_key(schema, kAnimationsKey) && g_settings_schema_get_path(schema)) {
    GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kAnimationsKey);
    if (g_variant_type_equal(g_settings_schema_key_get_value_type(key), G_VARIANT_TYPE_BOOLEAN)) {
      settings = g_settings_new_full(schema, nullptr, nullptr);
    }
    g_settings_schema_key_unref(key);
  }
  g_settings_schema_unref(schema);
  return settings;
}

}  // namespace

DesktopReduceMotion::DesktopReduceMotion(const QDBusConnection& bus, QString configHome,
                                         const std::optional<QString>& schemas, QObject* parent)
    : ReduceMotionSource(parent), bus_(bus), configHome_(std::move(configHome)) {
  const auto reread = [this] {
    readFiles();
    update();
  };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, reread);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, reread);
  readFiles();
  if (schemas) gsettings_ = gnomeInterface(*schemas);
  if (gsettings_) {
    // Connected before the first read: GSettings only reports keys read since.
    g_signal_connect(gsettings_, "changed::enable-animations", G_CALLBACK(gsettingsChanged), this);
    readGSettings();
  }
  on_ = files_ || gsettingsReduces_;
  if (bus_.isConnected()) {
    // Subscribed before the first read, so no change falls between the two.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    readPortal();
  }
}

DesktopReduceMotion::~DesktopReduceMotion() {
  if (!gsettings_) return;
  g_signal_handlers_disconnect_by_data(gsettings_, this);
  g_object_unref(gsettings_);
}

bool DesktopReduceMotion::reduceMotion() const { return on_; }

std::optional<bool> DesktopReduceMotion::portalReduces(const QString& space, const QString& key,
                                                       const QVariant& wrapped) {
  const QVariant value = unwrapped(wrapped);
  bool ok = false;
  if (space == kGnome && key == QLatin1String(kAnimationsKey)) {
    if (value.userType() != QMetaType::Bool) return std::nullopt;
    return !value.toBool();
  }
  if (space == kAppearance && key == QStringLiteral("reduced-motion")) {
    const uint level = value.toUInt(&ok);
    // Unknown levels mean no preference.
    return ok ? std::optional<bool>(level == 1) : std::nullopt;
  }
  if (space == kKde && key == QStringLiteral("AnimationDurationFactor")) {
    const double factor = value.toDouble(&ok);
    return ok ? std::optional<bool>(factor == 0) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<bool> DesktopReduceMotion::kdeReduces(const QString& path) {
  const auto text =
      iniValue(path, QStringLiteral("KDE"), QStringLiteral("AnimationDurationFactor"));
  if (!text) return std::nullopt;
  bool ok = false;
  const double factor = text->toDouble(&ok);
  return ok ? std::optional<bool>(factor == 0) : std::nullopt;
}

std::optional<bool> DesktopReduceMotion::gtkReduces(const QString& path) {
  const auto text =
      iniValue(path, QStringLiteral("Settings"), QStringLiteral("gtk-enable-animations"));
  if (!text) return std::nullopt;
  const QString value = text->toLower();
  if (value == QStringLiteral("false") || value == QStringLiteral("0")) return true;
  if (value == QStringLiteral("true") || value == QStringLiteral("1")) return false;
  return std::nullopt;
}

void DesktopReduceMotion::settingChanged(const QString& space, const QString& key,
                                         const QDBusVariant& value) {
  take(space, key, value.variant());
  update();
}

void DesktopReduceMotion::readPortal() {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ReadAll"));
  call << QStringList{kGnome, kAppearance, kKde};
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    // No portal, or one without Settings: the files alone decide.
    if (w->isError() || w->reply().arguments().isEmpty()) return;
    const auto all = w->reply().arguments().first().value<QDBusArgument>();
    if (all.currentType() != QDBusArgument::MapType) return;
    all.beginMap();
    while (!all.atEnd()) {
      QString space;
      all.beginMapEntry();
      all >> space;
      all.beginMap();
      while (!all.atEnd()) {
        QString key;
        QDBusVariant value;
        all.beginMapEntry();
        all >> key >> value;
        all.endMapEntry();
        take(space, key, value.variant());
      }
      all.endMap();
      all.endMapEntry();
    }
    all.endMap();
    update();
  });
}

void DesktopReduceMotion::readFiles() {
  const QString kde = configHome_ + QStringLiteral("/kdeglobals");
  const QStringList folders = {configHome_, configHome_ + QStringLiteral("/gtk-3.0"),
                               configHome_ + QStringLiteral("/gtk-4.0")};
  const QStringList gtk = {folders[1] + QStringLiteral("/settings.ini"),
                           folders[2] + QStringLiteral("/settings.ini")};
  files_ = kdeReduces(kde).value_or(false) || std::any_of(gtk.cbegin(), gtk.cend(), [](auto& p) {
             return gtkReduces(p).value_or(false);
           });
  // A file written by renaming over it loses its watch, and a folder may come later: every
  // change adds what exists now.
  const QStringList watched = watcher_.files() + watcher_.directories();
  for (const QString& path : folders + gtk + QStringList{kde}) {
    if (!watched.contains(path) && QFileInfo::exists(path)) watcher_.addPath(path);
  }
}

void DesktopReduceMotion::readGSettings() {
  gsettingsReduces_ = !g_settings_get_boolean(gsettings_, kAnimationsKey);
}

void DesktopReduceMotion::gsettingsChanged(GSettings*, const char*, void* self) {
  auto* motion = static_cast<DesktopReduceMotion*>(self);
  motion->readGSettings();
  motion->update();
}

void DesktopReduceMotion::take(const QString& space, const QString& key, const QVariant& value) {
  const QString name = space + u' ' + key;
  if (const auto reduces = portalReduces(space, key, value)) {
    portal_.insert(name, *reduces);
  } else {
    portal_.remove(name);
  }
}

void DesktopReduceMotion::update() {
  const bool now = files_ || gsettingsReduces_ ||
                   std::any_of(portal_.cbegin(), portal_.cend(), [](bool r) { return r; });
  if (now == on_) return;
  on_ = now;
  emit changed();
}

}  // namespace lumora::app
