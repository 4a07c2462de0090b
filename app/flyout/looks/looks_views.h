// What the Looks pane's views decide, as plain functions over the Looks store and its snapshot:
// the camera area's size per step, the step header's entries, the footer's texts and buttons,
// the measuring tiles and the look pictures. The QML draws what these say.
#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <optional>

#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

struct LooksPreviewSize {
  std::optional<double> width;
  std::optional<double> height;
};
// The camera area of a step; `source` and `aspect` as the snapshot and camera status give them.
LooksPreviewSize LooksPreviewSizeOf(LooksStep step, const QString& source,
                                    std::optional<double> aspect);

struct LooksStepHeader {
  QList<LooksStep> steps;
  QStringList titles;
  int current = 0;
  // "Step 1 of 2, Get ready"
  QString accessibleName() const;
};
LooksStepHeader LooksStepHeaderOf(LooksStep step, bool hasProfile, bool showsLights);
// Whether the header counts the light-choosing step, from the store's live step.
bool LooksShowsLights(const LooksLightingStore& store);

struct LooksFooterState {
  QStringList lines;  // the step block's texts
  bool showsProgress = false;
  QString problem;  // shown when not empty
  bool showsSettings = false;
  bool showsButtons = false;
  bool showsBack = false;
  bool backEnabled = false;
  QString primaryTitle;
  bool primaryEnabled = false;
  bool nextStep = false;
};
LooksFooterState LooksFooterOf(LooksStep step, const LightingSnapshot& snapshot,
                               const LooksCameraStatus& camera);

// The value "chooseAll" is sent with: all in switches them off, else on.
double LooksChooseAllValue(std::optional<bool> included);
// The picture of a look id; empty for an id without one.
QString LookImageName(const QString& id);
// The symbol of the note at `position` in the get-ready notes.
QString LooksNoteSymbol(int position);
// A number in its shortest exact form, always with a fraction: 412 gives "412.0".
QString LooksDecimalText(double value);
// Tells the engine the picture's size ("flyoutSize"; the engine places the discs for it).
void LooksReportSize(const LooksLightingStore& store, double width, double height);

class LooksViews : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // {width, height}, each a number or undefined.
  Q_INVOKABLE QVariantMap previewSize(lumora::app::LooksLightingStore* store, int step) const;
  // {titles, current, accessibleName}
  Q_INVOKABLE QVariantMap steps(lumora::app::LooksLightingStore* store, int step) const;
  Q_INVOKABLE QVariantMap footer(lumora::app::LooksLightingStore* store, int step) const;
  Q_INVOKABLE void back(lumora::app::LooksLightingStore* store, int step) const;
  Q_INVOKABLE void primary(lumora::app::LooksLightingStore* store, int step) const;
  Q_INVOKABLE void chooseAll(lumora::app::LooksLightingStore* store) const;
  // One entry per disc that has a light: {id, name, mark, measuring, measured}.
  Q_INVOKABLE QVariantList measuringTiles(lumora::app::LooksLightingStore* store) const;
  Q_INVOKABLE QString imageName(const QString& id) const { return LookImageName(id); }
  Q_INVOKABLE QString noteSymbol(int position) const { return LooksNoteSymbol(position); }
  // The snapshot's revision as a number QML reads.
  Q_INVOKABLE double revisionOf(const lumora::app::LightingSnapshot& snapshot) const {
    return static_cast<double>(snapshot.revision);
  }
  Q_INVOKABLE void reportSize(lumora::app::LooksLightingStore* store, double width,
                              double height) const {
    if (store != nullptr) LooksReportSize(*store, width, height);
  }
  // The Option key of the Looks footer is Alt: held now, or in the event being handled.
  Q_INVOKABLE bool optionHeld() const;
};

}  // namespace lumora::app
