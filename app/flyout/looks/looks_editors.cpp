/*
 * Checks an editor panel's id against the store's open editor before passing its word on, and
 * builds the values the panels need.
 */
#include "app/flyout/looks/looks_editors.h"

#include <QUuid>

#include "app/flyout/looks/looks_views.h"

namespace lumora::app {

bool LooksEditorIsOpen(const LooksLightingStore& store, const QString& editorId) {
  const std::optional<LooksEditor>& open = store.activeEditor();
  const QUuid id = QUuid::fromString(editorId);
  // Malformed text parses to a null id, which must not match anything.
  return open.has_value() && !id.isNull() && open->id == id;
}

bool LooksRegionEditable(const LightingSnapshot& snapshot, int index) {
  return snapshot.canAdjustSliders && snapshot.selectedRegion == index &&
         !snapshot.needsMeasurement;
}

QString LooksRegionColourArgument(int index, double saturation) {
  return QString::number(index) + QLatin1Char(':') + LooksDecimalText(saturation);
}

ValueEntry* LooksEditing::entry() const {
  // Created on the first call and kept for the life of the process.
  static ValueEntry* shared = new ValueEntry(NativeLib::shared());
  return shared;
}

bool LooksEditing::send(LooksLightingStore* store, const QString& editorId, const QString& word,
                        const QString& text, double number) const {
  if (store == nullptr || !LooksEditorIsOpen(*store, editorId)) return false;
  store->sendWord(word, text, number);
  // True means the word was handed to the store, not that it had an effect.
  return true;
}

}  // namespace lumora::app
