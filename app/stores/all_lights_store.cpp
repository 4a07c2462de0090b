/*
 * Runs the engine's blocking switch of all lights on a worker thread and turns its outcome into
 * the state a button binds to. A press goes through toggle, which records how things stood and
 * starts the worker; the watcher then brings finishToggle back to the store's thread, where the
 * engine is read again. Between presses, updatePower and refreshRestore feed the same fields.
 * These fields are touched only on the store's thread, so they need no lock.
 */
#include "app/stores/all_lights_store.h"

#include <QtConcurrent>
#include <algorithm>

#include "app/engine/prop_id.h"
#include "app/stores/native_light.h"

namespace lumora::app {

AllLightsStore::AllLightsStore(const NativeLib& lib, QObject* parent) : QObject(parent), lib_(lib) {
  connect(&watcher_, &QFutureWatcher<QString>::finished, this, &AllLightsStore::finishToggle);
}

bool AllLightsStore::isVisible() const {
  const auto& t = lib_.table();
  if (t.lm_lights_toggle_all == nullptr || t.lm_lights_blacked_out == nullptr) return false;
  if (hasLitLights_ || canRestore_) return true;
  return switching_ && wasVisibleAtPress_;
}

QString AllLightsStore::actionTitle() const {
  if (!canRestore_) return QStringLiteral("Turn all lights off");
  if (restoreName_.isEmpty()) return QStringLiteral("Restore lights");
  return QStringLiteral("Restore ") + restoreName_;
}

void AllLightsStore::setHasLitLights(bool lit) {
  if (lit == hasLitLights_) return;
  hasLitLights_ = lit;
  emit changed();
}

void AllLightsStore::updatePower(const QList<std::shared_ptr<NativeLight>>& lights) {
  setHasLitLights(std::any_of(lights.begin(), lights.end(),
                              [](const std::shared_ptr<NativeLight>& l) { return l->isOn(); }));
}

void AllLightsStore::refreshRestore() {
  const auto& t = lib_.table();
  bool can = false;
  QString name;
  if (t.lm_lights_blacked_out != nullptr && t.lm_lights_blacked_out() == 1) {
    can = true;
    name = lib_.lightsRestoreName();
  }
  // Comparing both values keeps repeated refreshes silent, yet a new name under an unchanged
  // restore still notifies.
  if (can == canRestore_ && name == restoreName_) return;
  canRestore_ = can;
  restoreName_ = name;
  emit changed();
}

void AllLightsStore::toggle(NativeLib::ToggleSource from) {
  if (switching_) return;
  std::optional<NativeLib::ToggleAction> entry = lib_.toggleAllLightsEntry(from);
  if (!entry) return;
  // Must come before switching_ is set: during a toggle isVisible falls back on this very field,
  // which would still hold the previous press's value.
  wasVisibleAtPress_ = isVisible();
  switching_ = true;
  restoring_ = canRestore_;
  emit changed();
  // The action holds only engine function pointers; a store gone before it ends is not called.
  watcher_.setFuture(QtConcurrent::run(std::move(*entry)));
}

void AllLightsStore::finishToggle() {
  // The light objects may not have had their change notices yet: ask the engine itself.
  bool lit = false;
  if (lib_.isLoaded()) {
    const auto& t = lib_.table();
    const int32_t n = t.lm_light_count();
    for (int32_t h = 0; h < n && !lit; ++h) lit = t.lm_light_get_int(h, keyOf(PropId::isOn)) != 0;
  }
  setHasLitLights(lit);
  refreshRestore();
  // The flags drop only after both reads. When the last light goes dark, setHasLitLights(false)
  // emits before canRestore_ turns true; switching_ still being set keeps the button visible in
  // that gap.
  restoring_ = false;
  switching_ = false;
  emit changed();
  emit toggleFinished();
}

}  // namespace lumora::app
