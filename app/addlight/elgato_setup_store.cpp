/*
 * Steps through Elgato setup on top of the engine's function table. Starting and provisioning show
 * their expected state at once and then call the engine; its notifications lead to a refresh that
 * replaces state and message with the engine's own. Every change of either goes through one
 * setter, which emits the signals.
 */
#include "app/addlight/elgato_setup_store.h"

#include <array>

#include "app/addlight/add_light_brand.h"
#include "app/addlight/pairing_notice.h"

namespace lumora::app {
namespace {

using Notice = PairingNotice<ElgatoSetupStore>;

const BrandPageRegistration registered(
    AddLightBrand::elgato,
    QUrl(QStringLiteral("qrc:/qt-project.org/imports/Lumora/AddLight/ElgatoPairPanel.qml")));

// Indexed by the numeric value of State, so the order must follow the enumerators: value 3 reads
// as "provisioning".
constexpr std::array<const char*, 7> kStateNames = {
    "idle", "searching", "found", "provisioning", "waitingToJoin", "joined", "failed"};

}  // namespace

QString ElgatoSetupStore::stateName() const {
  return QString::fromLatin1(kStateNames[static_cast<size_t>(state_)]);
}

ElgatoSetupStore& ElgatoSetupStore::shared() {
  // Never released: pages and the engine's callback may reach it until the process ends.
  static auto* store = new ElgatoSetupStore(NativeLib::shared());
  return *store;
}

ElgatoSetupStore::ElgatoSetupStore(const NativeLib& lib, QObject* parent)
    : QObject(parent), lib_(lib) {
  Notice::attach(this, lib_.table().lm_elgato_setup_set_callback,
                 &ElgatoSetupStore::elgatoSetupTrampoline);
}

ElgatoSetupStore::~ElgatoSetupStore() {
  Notice::detach(this, lib_.table().lm_elgato_setup_set_callback);
}

void ElgatoSetupStore::elgatoSetupTrampoline() { Notice::notice(); }

bool ElgatoSetupStore::supported() const {
  const auto& t = lib_.table();
  // Cancel is not required here because cancel() checks for its function itself.
  return lib_.isLoaded() && t.lm_elgato_setup_search != nullptr &&
         t.lm_elgato_setup_provision != nullptr && t.lm_elgato_setup_state != nullptr;
}

void ElgatoSetupStore::set(State state, const QString& message) {
  // The state is announced before the message is assigned, so a stateChanged handler still reads
  // the old message. A change from searching to found with an empty message both times emits
  // stateChanged alone.
  if (assignChanged(state_, state)) emit stateChanged();
  if (assignChanged(message_, message)) emit messageChanged();
}

void ElgatoSetupStore::start() {
  if (!supported()) return;
  set(State::searching, QString());
  lib_.table().lm_elgato_setup_search();
}

void ElgatoSetupStore::provision(const QString& ssid, const QString& passphrase) {
  if (!supported()) return;
  set(State::provisioning, QString());
  lib_.elgatoSetupProvision(ssid, passphrase);
}

void ElgatoSetupStore::cancel() {
  // Returns to idle even when the engine has no cancel function, so the page can always leave the
  // flow.
  if (lib_.table().lm_elgato_setup_cancel != nullptr) lib_.table().lm_elgato_setup_cancel();
  set(State::idle, QString());
}

void ElgatoSetupStore::refreshFromNative() {
  const auto stateFn = lib_.table().lm_elgato_setup_state;
  const auto state = stateFromRaw<State>(stateFn != nullptr ? stateFn() : 0);
  set(state, lib_.elgatoSetupMessage());
}

}  // namespace lumora::app
