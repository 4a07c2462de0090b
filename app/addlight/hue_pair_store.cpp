#include "app/addlight/hue_pair_store.h"

#include <array>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/pairing_notice.h"

namespace lumora::app {
namespace {

using Notice = PairingNotice<HuePairStore>;

const BrandPageRegistration registered(
    AddLightBrand::hue,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/HuePairPanel.qml")));

constexpr std::array<const char*, 7> kStateNames = {
    "idle", "searching", "found", "connecting", "waitingForButton", "paired", "failed"};

}  // namespace

HuePairStore& HuePairStore::shared() {
  // Never released: pages and the engine's callback may reach it until the process ends.
  static auto* store = new HuePairStore(NativeLib::shared());
  return *store;
}

HuePairStore::HuePairStore(const NativeLib& lib, QObject* parent) : PairFlowStore(lib, parent) {
  Notice::attach(this, lib_.table().lm_hue_pair_set_callback, &HuePairStore::huePairTrampoline);
}

HuePairStore::~HuePairStore() { Notice::detach(this, lib_.table().lm_hue_pair_set_callback); }

void HuePairStore::huePairTrampoline() { Notice::notice(); }

QString HuePairStore::stateName() const {
  return QString::fromLatin1(kStateNames[static_cast<size_t>(state_)]);
}

bool HuePairStore::supported() const {
  const auto& t = lib_.table();
  return lib_.isLoaded() && t.lm_hue_pair_search != nullptr && t.lm_hue_pair_begin != nullptr &&
         t.lm_hue_pair_state != nullptr && t.lm_hue_pair_set_callback != nullptr;
}

bool HuePairStore::busy() const {
  return state_ == State::searching || state_ == State::connecting ||
         state_ == State::waitingForButton;
}

QVariantList HuePairStore::candidateRows() const {
  QVariantList rows;
  for (const auto& c : candidates_) {
    rows.push_back(QVariantMap{{QStringLiteral("name"), c.name},
                               {QStringLiteral("address"), c.address},
                               {QStringLiteral("paired"), c.paired}});
  }
  return rows;
}

void HuePairStore::search() const {
  if (supported()) lib_.table().lm_hue_pair_search();
}

void HuePairStore::begin(const QString& address) const {
  if (supported()) lib_.huePairBegin(address);
}

void HuePairStore::cancel() const {
  if (lib_.table().lm_hue_pair_cancel != nullptr) lib_.table().lm_hue_pair_cancel();
}

void HuePairStore::refreshFromNative() {
  const auto stateFn = lib_.table().lm_hue_pair_state;
  const auto state = stateFromRaw<State>(stateFn != nullptr ? stateFn() : 0);
  const QString message = lib_.huePairMessage();
  const QString pairedName = lib_.huePairPairedName();
  auto candidates = lib_.huePairCandidates();
  if (assignChanged(state_, state)) emit stateChanged();
  publishTexts(message, pairedName);
  if (assignChanged(candidates_, std::move(candidates))) emit candidatesChanged();
}

}  // namespace lumora::app
