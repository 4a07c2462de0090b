/*
 * Works out which light discs are drawn over a picture, where each one goes and with what flags,
 * and hands the result to QML as list rows. LooksDiscRows::update turns the QML values into plain
 * types, LooksDiscsToDraw moves the discs off the targets and joins each one with its light, and
 * setRows compares the outcome with the rows held. The LooksDiscs methods offer the placement,
 * colour and icon lookups on their own. Their engine and icon store come from two file-wide
 * pointers, with the shared instances standing in while these are null.
 */
#include "app/flyout/looks/looks_discs.h"

#include <algorithm>
#include <limits>

#include "app/engine/native_lib.h"
#include "app/stores/light_icon_store.h"
#include "app/stores/native_light.h"

namespace lumora::app {
namespace {

constexpr double kTargetHalf = 36;
// A disc moved clear of the others ends at least 38 from each of their centres in x or in y.
constexpr double kDiscHalf = 38;
constexpr double kMargin = 17;
// Twice kMargin: at 34 the allowed range shrinks to the single value 17, and below that minX would
// exceed maxX.
constexpr double kSmallest = 34;

struct Square {
  double left, top, right, bottom;
  static Square around(double x, double y, double half) {
    return {x - half, y - half, x + half, y + half};
  }
  // On an edge counts as outside.
  bool holds(double x, double y) const {
    // The search places discs exactly on square edges, so the comparisons must stay strict. A
    // target at x 100 blocks what lies between 64 and 136, while 64 and 136 themselves are free.
    return x > left && x < right && y > top && y < bottom;
  }
};

bool InsideAny(const QList<Square>& squares, double x, double y) {
  return std::any_of(squares.begin(), squares.end(),
                     [&](const Square& s) { return s.holds(x, y); });
}

const NativeLib* gLib = nullptr;
LightIconStore* gIcons = nullptr;

// Resolved on each call, so a setEngine takes effect at the next use.
const NativeLib& Lib() { return gLib != nullptr ? *gLib : NativeLib::shared(); }
LightIconStore& Icons() { return gIcons != nullptr ? *gIcons : LightIconStore::shared(); }

// No icon becomes an invalid QVariant, which hasPicture answers with false.
QVariant MaybeIcon(std::optional<int32_t> icon) { return icon ? QVariant(*icon) : QVariant(); }

}  // namespace

QList<LightingDisc> LooksDiscLayout::clearFaceTargets(QList<LightingDisc> discs,
                                                      const QList<QPointF>& targets, QSizeF size) {
  const double width = size.width();
  const double height = size.height();
  // A NaN fails both comparisons too.
  if (targets.isEmpty() || !(width >= kSmallest) || !(height >= kSmallest)) return discs;
  QList<Square> targetSquares;
  for (const QPointF& t : targets) targetSquares.push_back(Square::around(t.x(), t.y(), kTargetHalf));
  const double minX = kMargin, maxX = width - kMargin, minY = kMargin, maxY = height - kMargin;

  for (qsizetype i = 0; i < discs.size(); ++i) {
    const double x0 = discs[i].x;
    const double y0 = discs[i].y;
    // Discs that merely overlap each other stay put; covering a target is what triggers a move.
    if (!InsideAny(targetSquares, x0, y0)) continue;
    // Earlier discs take part where they were moved to, later ones where they came.
    QList<Square> discSquares;
    for (qsizetype j = 0; j < discs.size(); ++j) {
      if (j != i) discSquares.push_back(Square::around(discs[j].x, discs[j].y, kDiscHalf));
    }
    // The nearest free spot has as each coordinate either the disc's own, clamped to the margins,
    // or a square's edge, so trying these pairs is enough. With a disc at (100, 100) and one
    // target at (110, 100) in a 400 by 400 picture, xs is 100, 74, 146 and ys is 100, 64, 136. The
    // winner is (74, 100), 26 away, ahead of (100, 64), 36 away.
    QList<double> xs{std::min(std::max(x0, minX), maxX)};
    QList<double> ys{std::min(std::max(y0, minY), maxY)};
    for (const QList<Square>* list : {&targetSquares, &discSquares}) {
      for (const Square& s : *list) {
        xs << s.left << s.right;
        ys << s.top << s.bottom;
      }
    }
    // choice is clear of targets and discs, fallback of the targets alone; fallback serves when
    // the picture is too crowded for both.
    std::optional<QPointF> choice, fallback;
    double choiceD = std::numeric_limits<double>::infinity();
    double fallbackD = choiceD;
    for (double x : xs) {
      for (double y : ys) {
        // Edges of squares near the border can lie outside the margins.
        if (x < minX || x > maxX || y < minY || y > maxY) continue;
        if (InsideAny(targetSquares, x, y)) continue;
        // Squared distance from the unclamped centre; the order is the same as for the real
        // distance, so no root is needed.
        const double d = (x - x0) * (x - x0) + (y - y0) * (y - y0);
        // Strictly smaller: on equal distances the pair found first wins.
        if (!fallback || d < fallbackD) {
          fallback = QPointF(x, y);
          fallbackD = d;
        }
        if (InsideAny(discSquares, x, y)) continue;
        if (!choice || d < choiceD) {
          choice = QPointF(x, y);
          choiceD = d;
        }
      }
    }
    // With no spot clear of the targets, the disc keeps its place.
    if (const std::optional<QPointF>& to = choice ? choice : fallback) {
      discs[i].x = to->x();
      discs[i].y = to->y();
    }
  }
  return discs;
}

uint32_t LooksDiscRgb(const QString& colour) {
  constexpr uint32_t kWhite = 0xFFFFFF;
  // The first character is dropped whatever it is.
  const QStringView digits = QStringView(colour).mid(1);
  if (digits.isEmpty()) return kWhite;
  uint64_t value = 0;
  for (QChar c : digits) {
    int digit = -1;
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') digit = u - '0';
    else if (u >= 'a' && u <= 'f') digit = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F') digit = u - 'A' + 10;
    if (digit < 0) return kWhite;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
    // wrap, however long the text is.
    if (value > std::numeric_limits<uint32_t>::max()) return kWhite;
  }
  // The mask drops a leading byte: "#80FF0000" gives 0xFF0000.
  return static_cast<uint32_t>(value) & kWhite;
}

QVariantMap LooksFixtureIcons(const QList<LightRef>& lights, bool supportsIcons) {
  QVariantMap out;
  if (!supportsIcons) return out;
  for (const LightRef& light : lights) {
    // QVariantMap::insert replaces an existing value, so without the contains test the last light
    // of an id would win.
    if (light != nullptr && !out.contains(light->id())) out.insert(light->id(), light->icon());
  }
  return out;
}

QList<LooksDiscEntry> LooksDiscsToDraw(const LightingSnapshot& snapshot, LooksStep step,
                                       const QList<QPointF>& avoid, QSizeF size,
                                       const QVariantMap& icons) {
  QList<LooksDiscEntry> out;
  // Placement runs on all discs before any is left out, so a queued disc that is not drawn still
  // takes up room.
  const QList<LightingDisc> moved =
      LooksDiscLayout::clearFaceTargets(snapshot.discs, avoid, size);
  for (const LightingDisc& disc : moved) {
    if (step == LooksStep::measuring && disc.queued) continue;
    const auto light =
        std::find_if(snapshot.lights.begin(), snapshot.lights.end(),
                     [&](const LightingLight& l) { return l.id == disc.id; });
    if (light == snapshot.lights.end()) continue;
    LooksDiscEntry e;
    e.disc = disc;
    e.light = *light;
    const QVariant icon = icons.value(light->id);
    // A light missing from the map yields an invalid value and leaves the icon unset, which
    // differs from kind 0.
    if (icon.isValid()) e.icon = icon.toInt();
    e.measuring = snapshot.measuringLightId && *snapshot.measuringLightId == light->id;
    e.measured = step == LooksStep::measuring;
    // Exactly half keeps the label on the right.
    e.labelOnLeft = disc.x > size.width() / 2;
    e.editable = step == LooksStep::lighting && snapshot.canAdjustSliders;
    out.push_back(e);
  }
  return out;
}

QVariant LooksDiscRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_.size()) return {};
  const LooksDiscEntry& e = rows_[index.row()];
  switch (role) {
    case DiscRole:
      return QVariant::fromValue(e.disc);
    case LightRole:
      return QVariant::fromValue(e.light);
    case IconRole:
      return MaybeIcon(e.icon);
    case MeasuringRole:
      return e.measuring;
    case MeasuredRole:
      return e.measured;
    case LabelOnLeftRole:
      return e.labelOnLeft;
    case EditableRole:
      return e.editable;
    default:
      return {};
  }
}

QHash<int, QByteArray> LooksDiscRows::roleNames() const {
  return {{DiscRole, "disc"},           {LightRole, "light"},
          {IconRole, "icon"},           {MeasuringRole, "measuring"},
          {MeasuredRole, "measured"},   {LabelOnLeftRole, "labelOnLeft"},
          {EditableRole, "editable"}};
}

void LooksDiscRows::setRows(const QList<LooksDiscEntry>& rows) {
  const bool sameIds = rows.size() == rows_.size() &&
                       std::equal(rows.begin(), rows.end(), rows_.begin(),
                                  [](const LooksDiscEntry& a, const LooksDiscEntry& b) {
                                    return a.light.id == b.light.id;
                                  });
  // An added, removed or reordered id resets the whole model: going from a, b to b, a counts as
  // different.
  if (!sameIds) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
    return;
  }
  for (qsizetype i = 0; i < rows.size(); ++i) {
    if (rows[i] == rows_[i]) continue;
    // The row is stored before the signal, because views answer dataChanged by calling data(). No
    // roles are named, so views take all of them as changed.
    rows_[i] = rows[i];
    const QModelIndex at = index(static_cast<int>(i));
    emit dataChanged(at, at);
  }
}

void LooksDiscRows::update(LooksLightingStore* store, int step, const QVariantList& avoid,
                           double width, double height, const QVariantMap& icons) {
  const std::optional<LooksStep> s = LooksStepFrom(step);
  // Without a store, or with a number that is no step, the rows are cleared.
  if (store == nullptr || !s) {
    setRows({});
    return;
  }
  QList<QPointF> points;
  for (const QVariant& p : avoid) points.push_back(p.toPointF());
  // Nothing here subscribes to the store, so the caller has to call again after a change of
  // snapshot, size, step or icons.
  setRows(LooksDiscsToDraw(store->state(), *s, points, QSizeF(width, height), icons));
}

// Both pointers are borrowed and shared by all users in the process: they must stay valid until
// replaced, and null brings back the shared instance.
void LooksDiscs::setEngine(const NativeLib* lib, LightIconStore* icons) {
  gLib = lib;
  gIcons = icons;
}

QVariantList LooksDiscs::clearFaceTargets(const QVariantList& discs, const QVariantList& targets,
                                          double width, double height) const {
  QList<LightingDisc> in;
  // An entry that does not convert becomes a default LightingDisc, so the output keeps the input's
  // length and order.
  for (const QVariant& d : discs) in.push_back(d.value<LightingDisc>());
  QList<QPointF> points;
  for (const QVariant& p : targets) points.push_back(p.toPointF());
  return Variants(LooksDiscLayout::clearFaceTargets(in, points, QSizeF(width, height)));
}

QColor LooksDiscs::colour(const QString& colour) const {
  return QColor::fromRgb(LooksDiscRgb(colour));
}

QVariantMap LooksDiscs::fixtureIcons(LightStore* lights) const {
  if (lights == nullptr) return {};
  return LooksFixtureIcons(lights->lights(), Lib().supportsIcons());
}

bool LooksDiscs::hasPicture(const QVariant& icon) const {
  if (!icon.isValid() || icon.isNull()) return false;
  bool ok = false;
  const int32_t kind = icon.toInt(&ok);
  // A failed toInt returns 0, so ok is needed to keep such a value from being looked up as kind 0.
  return ok && !Icons().art(kind).image.isNull();
}

}  // namespace lumora::app
