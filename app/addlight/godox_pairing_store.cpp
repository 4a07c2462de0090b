/*
 * Keeps the Godox pairing page in step with the engine. The engine's callback posts a refresh to
 * the main thread, where the busy flag, the error and the candidates are read again and changed is
 * emitted. Scanning and provisioning set those same fields before they call the engine, so the
 * page reacts at once and the next refresh puts the engine's values in their place. Titles and
 * intros are not stored but worked out from the candidate and the catalogue when asked for.
 */
#include "app/addlight/godox_pairing_store.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/add_light_layout.h"
#include "app/controls/godox_model_chooser.h"
#include "app/engine/main_thread.h"

namespace lumora::app {
namespace {

// The store that registered the engine callback; read and written on the main thread.
QPointer<GodoxPairingStore> g_notified;

const BrandPageRegistration kPage(
    AddLightBrand::godox,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/GodoxPairPanel.qml")));

}  // namespace

GodoxPairingStore& GodoxPairingStore::shared() {
  static GodoxPairingStore store(NativeLib::shared());
  return store;
}

GodoxPairingStore* GodoxPairingStore::create(QQmlEngine*, QJSEngine*) {
  QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
  return &shared();
}

GodoxPairingStore::GodoxPairingStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  // The pointer is set before the callback is registered, so the first notification already finds
  // this store. There is one pointer, so a store built later takes the notifications over.
  if (lib_.table().lm_godox_set_pairing_callback != nullptr) {
    g_notified = this;
    lib_.table().lm_godox_set_pairing_callback(&GodoxPairingStore::nativePairingChangedCallback);
  }
  models_ = lib_.godoxModels();
}

GodoxPairingStore::~GodoxPairingStore() {
  // Only the store that registered last unregisters; an older one going away must not silence its
  // successor. A QPointer is cleared in ~QObject, after this body, so the comparison still holds
  // here.
  if (g_notified == this && lib_.table().lm_godox_set_pairing_callback != nullptr) {
    lib_.table().lm_godox_set_pairing_callback(nullptr);
  }
}

void GodoxPairingStore::nativePairingChangedCallback() {
  postToMain([] {
    // Tested when the posted call runs, not when it is queued: a store destroyed in between has
    // emptied the pointer, and the refresh is dropped.
    if (g_notified != nullptr) g_notified->refreshFromNative();
  });
}

bool GodoxPairingStore::supported() const {
  return lib_.isLoaded() && lib_.table().lm_godox_scan != nullptr &&
         lib_.table().lm_godox_provision != nullptr;
}

QVariantList GodoxPairingStore::candidateRows() const {
  QVariantList out;
  for (const GodoxCandidate& c : candidates_) {
    out.push_back(addlight::candidateRow(c.deviceId, title(c), c.rssi));
  }
  return out;
}

QList<GodoxModel> GodoxPairingStore::matching(const QString& query) const {
  QList<GodoxModel> out;
  for (const GodoxModel& m : models_) {
    if (lib_.godoxModelMatches(m.index, query)) out.push_back(m);
  }
  return out;
}

std::optional<GodoxModel> GodoxPairingStore::detected(const GodoxCandidate& candidate) const {
  if (models_.isEmpty()) return std::nullopt;
  // With three models, 1 gives the second row, while -1 and 7 both fall through to the last.
  if (candidate.model >= 0 && candidate.model < models_.size()) return models_[candidate.model];
  return models_.last();
}

QString GodoxPairingStore::title(const GodoxCandidate& candidate) const {
  const auto model = detected(candidate);
  if (model && !model->isOther) return QStringLiteral("Godox ") + model->name;
  return candidate.name.isEmpty() ? candidate.deviceId : candidate.name;
}

QString GodoxPairingStore::pairingIntro(const GodoxCandidate& candidate) const {
  const auto model = detected(candidate);
  if (!model || model->isOther) {
    return QStringLiteral("Model not recognised. Choose the light model below.");
  }
  return QStringLiteral("Detected Godox ") + model->name +
         QStringLiteral(". Confirm or change the model below.");
}

// The pointer leads into candidates_ and lasts only until a scan or a refresh replaces that list.
const GodoxCandidate* GodoxPairingStore::find(const QString& deviceId) const {
  for (const GodoxCandidate& c : candidates_) {
    if (c.deviceId == deviceId) return &c;
  }
  return nullptr;
}

const GodoxModel* GodoxPairingStore::model(int modelIndex) const {
  for (const GodoxModel& m : models_) {
    if (m.index == modelIndex) return &m;
  }
  return nullptr;
}

int GodoxPairingStore::detectedModel(const QString& deviceId) const {
  const GodoxCandidate* c = find(deviceId);
  const auto m = c != nullptr ? detected(*c) : std::nullopt;
  return m ? m->index : -1;
}

QString GodoxPairingStore::pairingIntro(const QString& deviceId) const {
  const GodoxCandidate* c = find(deviceId);
  return c != nullptr ? pairingIntro(*c) : QString();
}

QString GodoxPairingStore::modelTitle(int modelIndex) const {
  const GodoxModel* m = model(modelIndex);
  return m != nullptr ? GodoxModelChooser::title(*m) : QString();
}

QString GodoxPairingStore::modelSummary(int modelIndex) const {
  const GodoxModel* m = model(modelIndex);
  return m != nullptr ? m->summary : QString();
}

QObject* GodoxPairingStore::chooser(int modelIndex) const {
  // The matcher captures the engine library and not the store, so a chooser in QML's hands never
  // reaches back into the store.
  const NativeLib* lib = &lib_;
  // The popover keeps a selection the search hides.
  auto* made = new GodoxModelChooser(
      models_,
      [lib](const GodoxModel& m, const QString& query) {
        return lib->godoxModelMatches(m.index, query);
      },
      false);
  made->setSelection(modelIndex);
  QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
  return made;
}

void GodoxPairingStore::scan() {
  if (!supported()) return;
  busy_ = true;
  error_.clear();
  candidates_.clear();
  progress_ = {};
  // Emitted before the engine call, so the cleared list and the busy flag cannot overwrite
  // anything a refresh brings in afterwards.
  emit changed();
  lib_.table().lm_godox_scan(kScanSeconds);
}

void GodoxPairingStore::provision(const QString& deviceId, int modelIndex) {
  const GodoxCandidate* c = find(deviceId);
  const GodoxModel* m = model(modelIndex);
  if (!supported() || c == nullptr || m == nullptr) return;
  // Copied because c points into candidates_, which a slot connected to changed could replace. m
  // needs no copy: a catalogue that has rows is not read again.
  const QString id = c->deviceId;
  busy_ = true;
  error_.clear();
  progress_ = {m->isOther ? QStringLiteral("Godox light") : m->name, {}};
  emit changed();
  // An empty name lets the engine name the light after brand and model.
  lib_.godoxProvision(id, QString(), m->index);
}

void GodoxPairingStore::refreshFromNative() {
  const auto busy = lib_.table().lm_godox_pairing_busy;
  busy_ = busy != nullptr && busy() != 0;
  error_ = lib_.godoxPairingError();
  candidates_ = lib_.godoxCandidates();
  if (models_.isEmpty()) {
    models_ = lib_.godoxModels();
    if (!models_.isEmpty()) emit modelsChanged();
  }
  // Must follow the two reads above, since the outcome of the pending light is settled from the
  // fresh busy flag and error.
  progress_.resolve(busy_, error_);
  emit changed();
}

}  // namespace lumora::app
