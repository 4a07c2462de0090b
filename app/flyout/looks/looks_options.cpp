/*
 * Builds the options menu's record from a snapshot and a step, and announces it when it differs
 * from the last one. A new store, a new step and the store's stateChanged all end in
 * LooksOptionsFeed::refresh, which rebuilds the record and compares.
 */
#include "app/flyout/looks/looks_options.h"

#include <algorithm>

namespace lumora::app {

bool LooksOptionsItems::marksCamera() const {
  // A selected id that is no longer among the cameras marks nothing.
  return source == QLatin1String("Camera") && selectedCameraId.has_value() &&
         std::any_of(cameras.begin(), cameras.end(),
                     [this](const LightingCamera& c) { return c.id == *selectedCameraId; });
}

LooksOptionsItems LooksOptionsItemsOf(LooksStep step, const LightingSnapshot& snapshot) {
  LooksOptionsItems items;
  items.step = step;
  items.source = snapshot.source;
  items.cameras = snapshot.cameras;
  items.selectedCameraId = snapshot.selectedCameraId;
  items.isBusy = snapshot.isBusy;
  // A snapshot that does not say falls back to whether it is idle.
  items.canMeasureAgain = snapshot.canMeasureAgain.value_or(!snapshot.isBusy);
  items.listsTargets = snapshot.source != QLatin1String("Camera") && step == LooksStep::lighting;
  // The lists stay empty here, so region and light changes cannot make the record differ.
  if (!items.listsTargets) return items;
  for (const LightingRegion& region : snapshot.regions) {
    items.regions.push_back({region.name, region.name, region.interactive});
  }
  // Lights follow the order of the discs; a light without a disc is not listed.
  for (const LightingDisc& disc : snapshot.discs) {
    const auto light = std::find_if(snapshot.lights.begin(), snapshot.lights.end(),
                                    [&disc](const LightingLight& l) { return l.id == disc.id; });
    if (light == snapshot.lights.end()) continue;
    items.lights.push_back({light->id, light->name, snapshot.canAdjustSliders});
  }
  return items;
}

void LooksOptionsFeed::setStore(LooksLightingStore* store) {
  if (store == store_) return;
  // Otherwise the previous store would keep triggering refreshes.
  disconnect(stateConnection_);
  store_ = store;
  if (store != nullptr) {
    stateConnection_ =
        connect(store, &LooksLightingStore::stateChanged, this, &LooksOptionsFeed::refresh);
  }
  emit storeChanged();
  refresh();
}

void LooksOptionsFeed::setStep(int step) {
  if (step == step_) return;
  step_ = step;
  emit stepChanged();
  refresh();
}

void LooksOptionsFeed::refresh() {
  const std::optional<LooksStep> step = LooksStepFrom(step_);
  // No store or an unknown step gives the default record.
  LooksOptionsItems next =
      store_ != nullptr && step ? LooksOptionsItemsOf(*step, store_->state()) : LooksOptionsItems{};
  if (next == items_) return;
  items_ = std::move(next);
  emit itemsChanged();
}

}  // namespace lumora::app
