#include "app/stores/sidus_store.h"

#include <QPointer>
#include <QVariantMap>

#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<SidusStore> g_notified;

// A decimal signed 32-bit number of 0 or more, sign allowed, digits only.
std::optional<int32_t> iconNumber(QStringView prefix) {
  if (prefix.isEmpty()) return std::nullopt;
  QStringView digits = prefix;
  if (digits.front() == u'+' || digits.front() == u'-') digits = digits.mid(1);
  if (digits.isEmpty()) return std::nullopt;
  for (const QChar c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
  }
  bool ok = false;
  const int value = prefix.toInt(&ok);
  if (!ok || value < 0) return std::nullopt;
  return value;
}

}  // namespace

QList<ImportedLight> ImportedLight::parse(QStringView text) {
  QList<ImportedLight> out;
  for (const QStringView line : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
    const qsizetype tab = line.indexOf(u'\t');
    if (tab >= 0) {
      if (const auto icon = iconNumber(line.left(tab))) {
        out.push_back({*icon, line.mid(tab + 1).toString()});
        continue;
      }
    }
    out.push_back({0, line.toString()});
  }
  return out;
}

SidusStore& SidusStore::shared() {
  static SidusStore store(NativeLib::shared());
  return store;
}

SidusStore::SidusStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  refreshFromNative();
  if (lib_.isLoaded()) {
    g_notified = this;
    lib_.table().lm_sidus_set_status_callback(&SidusStore::nativeStatusCallback);
  }
}

SidusStore::~SidusStore() {
  if (g_notified == this && lib_.isLoaded()) lib_.table().lm_sidus_set_status_callback(nullptr);
}

void SidusStore::nativeStatusCallback() {
  postToMain([] {
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

QVariantList SidusStore::importedLightRows() const {
  QVariantList out;
  for (const ImportedLight& light : lights_) {
    out.push_back(
        QVariantMap{{QStringLiteral("icon"), light.icon}, {QStringLiteral("name"), light.name}});
  }
  return out;
}

void SidusStore::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  emit changed();
}

void SidusStore::signIn(const QString& email, const QString& password, int region) {
  if (!lib_.isLoaded()) return;
  setBusy(true);
  lib_.sidusSignIn(email, password, static_cast<int32_t>(region));
}

void SidusStore::refresh() {
  if (!lib_.isLoaded()) return;
  setBusy(true);
  lib_.table().lm_sidus_refresh();
}

void SidusStore::refreshFromNative() {
  account_ = lib_.sidusAccount();
  lights_ = ImportedLight::parse(account_.importedLights);
  busy_ = false;
  emit changed();
}

}  // namespace lumora::app
