#include "app/stores/light_store.h"

namespace lumora::app {

void LightStore::start() {
  if (started_) return;
  started_ = true;
  if (native_.isLoaded()) native_.table().lm_start_discovery();
}

}  // namespace lumora::app
