// The light discs over the camera picture: where they go clear of the face's region dots, their
// colours, their light-type icons and which of them are drawn with what flags. The QML
// (LooksDiscLayer, LooksDisc, LooksFixtureIcon) draws what these say.
#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <optional>

#include "app/stores/light_store.h"
#include "app/stores/lighting_snapshot.h"
#include "app/stores/looks_lighting_store.h"

namespace lumora::app {

class LightIconStore;
class NativeLib;

namespace LooksDiscLayout {
// The same discs in the same order; a disc whose centre lies strictly inside a target's 72-point
// square moves to the nearest spot clear of the targets (and, when it can, of the other discs),
// kept 17 points inside the size. Nothing moves without targets or below 34 points.
QList<LightingDisc> clearFaceTargets(QList<LightingDisc> discs, const QList<QPointF>& targets,
                                     QSizeF size);
}  // namespace LooksDiscLayout

// 0xRRGGBB of a light's "#RRGGBB": the text after its first character read as a hexadecimal
// 32-bit number (its low 24 bits), white when that does not read.
uint32_t LooksDiscRgb(const QString& colour);
// The icon swatch of that colour: 0xFF in the top byte.
inline uint32_t LooksDiscSwatch(const QString& colour) { return 0xFF000000u | LooksDiscRgb(colour); }

// Light id -> icon of the light store's lights, the first light of an id winning; empty when the
// engine draws no icons.
QVariantMap LooksFixtureIcons(const QList<LightRef>& lights, bool supportsIcons);

// One disc as it is drawn.
struct LooksDiscEntry {
  LightingDisc disc;  // moved clear of the dots
  LightingLight light;
  std::optional<int32_t> icon;
  bool measuring = false;
  bool measured = false;
  bool labelOnLeft = false;
  bool editable = false;
  friend bool operator==(const LooksDiscEntry&, const LooksDiscEntry&) = default;
};

// The snapshot's discs in a picture of `size`, moved clear of `avoid`; a disc is left out while
// measuring when it is queued, and whenever the snapshot has no light of its id.
QList<LooksDiscEntry> LooksDiscsToDraw(const LightingSnapshot& snapshot, LooksStep step,
                                       const QList<QPointF>& avoid, QSizeF size,
                                       const QVariantMap& icons);

// The drawn discs as rows keyed by light id: a snapshot that keeps the ids in order updates the
// rows in place, so a disc keeps its hover and its pulse across snapshots.
class LooksDiscRows : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT

 public:
  enum Role {
    DiscRole = Qt::UserRole + 1,
    LightRole,
    IconRole,
    MeasuringRole,
    MeasuredRole,
    LabelOnLeftRole,
    EditableRole,
  };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  void setRows(const QList<LooksDiscEntry>& rows);
  const QList<LooksDiscEntry>& rows() const { return rows_; }
  // What the layer shows for the store's snapshot now.
  Q_INVOKABLE void update(lumora::app::LooksLightingStore* store, int step,
                          const QVariantList& avoid, double width, double height,
                          const QVariantMap& icons);

 private:
  QList<LooksDiscEntry> rows_;
};

class LooksDiscs : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Where icons and their pictures come from; the shared engine and icon store unless a test
  // gives others.
  static void setEngine(const NativeLib* lib, LightIconStore* icons);

  // Discs (lightingDisc values) and target points in, moved discs out.
  Q_INVOKABLE QVariantList clearFaceTargets(const QVariantList& discs, const QVariantList& targets,
                                            double width, double height) const;
  Q_INVOKABLE QColor colour(const QString& colour) const;
  // 0xFFRRGGBB as a number, as LightTypeIcon takes it.
  Q_INVOKABLE double swatch(const QString& colour) const {
    return static_cast<double>(LooksDiscSwatch(colour));
  }
  Q_INVOKABLE QVariantMap fixtureIcons(lumora::app::LightStore* lights) const;
  // The icon store has a picture for `icon` (a number; anything else has none).
  Q_INVOKABLE bool hasPicture(const QVariant& icon) const;
};

}  // namespace lumora::app
