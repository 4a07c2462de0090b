#include "app/addlight/pair_flow_store.h"

#include "app/addlight/pairing_notice.h"

namespace lumora::app {

void PairFlowStore::publishTexts(const QString& message, const QString& pairedName) {
  if (assignChanged(message_, message)) emit messageChanged();
  if (assignChanged(pairedName_, pairedName)) emit pairedNameChanged();
}

}  // namespace lumora::app
