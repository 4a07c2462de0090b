/*
 * Creates the shared store on first use and never deletes it.
 */
#include "app/integrations/stream_deck_store.h"

namespace lumora::app {

StreamDeckStore& StreamDeckStore::shared() {
  static StreamDeckStore* store = new StreamDeckStore;
  return *store;
}

}  // namespace lumora::app
