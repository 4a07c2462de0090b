/*
 * Carries the page's requests to the engine's Home Assistant pairing and the engine's progress
 * back to the page. The requests change nothing in the store; what the page shows moves only when
 * a notification leads to a refresh. The refresh reads everything anew and signals state and
 * candidates only where they differ from what is held.
 */
#include "app/addlight/ha_pair_store.h"

#include <array>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/pairing_notice.h"

namespace lumora::app {
namespace {

using Notice = PairingNotice<HaPairStore>;

const BrandPageRegistration registered(
    AddLightBrand::homeAssistant,
    QUrl(QStringLiteral(
        "qrc:/qt-project.org/imports/Lumora/AddLight/HomeAssistantPairPanel.qml")));

// Indexed by the value of State, so the order must match the enum: connecting is 3 and picks the
// fourth name. A new state needs its name at the same position.
constexpr std::array<const char*, 6> kStateNames = {"idle",       "searching", "found",
                                                    "connecting", "paired",    "failed"};

}  // namespace

HaPairStore& HaPairStore::shared() {
  // Never released: pages and the engine's callback may reach it until the process ends.
  static auto* store = new HaPairStore(NativeLib::shared());
  return *store;
}

HaPairStore::HaPairStore(const NativeLib& lib, QObject* parent) : PairFlowStore(lib, parent) {
  Notice::attach(this, lib_.table().lm_ha_pair_set_callback, &HaPairStore::haPairTrampoline);
}

HaPairStore::~HaPairStore() { Notice::detach(this, lib_.table().lm_ha_pair_set_callback); }

void HaPairStore::haPairTrampoline() { Notice::notice(); }

QString HaPairStore::stateName() const {
  return QString::fromLatin1(kStateNames[static_cast<size_t>(state_)]);
}

bool HaPairStore::supported() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_ha_pair_search != nullptr && t.lm_ha_pair_begin != nullptr &&
         t.lm_ha_pair_state != nullptr && t.lm_ha_pair_set_callback != nullptr;
}

QVariantList HaPairStore::candidateRows() const {
  QVariantList rows;
  for (const auto& c : candidates_) {
    rows.push_back(QVariantMap{{QStringLiteral("name"), c.name},
                               {QStringLiteral("url"), c.url},
                               {QStringLiteral("paired"), c.paired}});
  }
  return rows;
}

void HaPairStore::search() const {
  if (supported()) lib_.table().lm_ha_pair_search();
}

void HaPairStore::begin(const QString& address, const QString& token) const {
  if (supported()) lib_.haPairBegin(address, token);
}

void HaPairStore::cancel() const {
  // Asks only for its own entry point and not for supported(), so cancelling works even when
  // another pairing function is absent.
  if (lib_.table().lm_ha_pair_cancel != nullptr) lib_.table().lm_ha_pair_cancel();
}

QUrl HaPairStore::tokenPage(const QString& address) const {
  return lib_.haTokenPage(address).value_or(QUrl());
}

void HaPairStore::refreshFromNative() {
  const auto stateFn = lib_.table().lm_ha_pair_state;
  // Without a state function the raw value is 0, which is idle.
  const auto state = stateFromRaw<State>(stateFn != nullptr ? stateFn() : 0);
  const QString message = lib_.haPairMessage();
  const QString pairedName = lib_.haPairPairedName();
  auto candidates = lib_.haPairCandidates();
  // Signals start only after all four reads, so a slot cannot disturb the values being gathered. A
  // slot on stateChanged still sees the previous texts and candidates.
  if (assignChanged(state_, state)) emit stateChanged();
  publishTexts(message, pairedName);
  if (assignChanged(candidates_, std::move(candidates))) emit candidatesChanged();
}

}  // namespace lumora::app
