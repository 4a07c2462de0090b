// What the Looks light and region editors send: a word leaves a panel only while the store's
// open editor is the one the panel was made for, so a panel left over from a closed or replaced
// editor stays silent. Main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "app/controls/value_entry.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

// Whether `editorId` (the editor's id as text, in any case, braces or not) is the store's open
// editor.
bool LooksEditorIsOpen(const LooksLightingStore& store, const QString& editorId);
// The region mixer reacts only while the sliders may move, its region is the selected one and no
// measurement is needed.
bool LooksRegionEditable(const LightingSnapshot& snapshot, int index);
// The text argument of "regionColour": the region number, a colon and the saturation in its
// shortest exact form with a fraction for whole numbers ("2:100.0", "2:37.5").
QString LooksRegionColourArgument(int index, double saturation);

class LooksEditing : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The sliders' exact-value entry over the app's engine binder, for a panel given none.
  Q_PROPERTY(lumora::app::ValueEntry* entry READ entry CONSTANT)

 public:
  using QObject::QObject;

  ValueEntry* entry() const;

  // Sends the word when the panel's editor is still open; says whether it went.
  Q_INVOKABLE bool send(lumora::app::LooksLightingStore* store, const QString& editorId,
                        const QString& word, const QString& text, double number) const;
  Q_INVOKABLE bool regionEditable(lumora::app::LooksLightingStore* store, int index) const {
    return store != nullptr && LooksRegionEditable(store->state(), index);
  }
  Q_INVOKABLE QString regionColourArgument(int index, double saturation) const {
    return LooksRegionColourArgument(index, saturation);
  }
};

}  // namespace lumora::app
