/*
 * Turns the engine's description of each light type into painter paths and draws the icon from
 * them. The store reads the design box and gloss once when built and caches each icon's art on
 * first request. lightTypeIconLook then copies art, gloss and colours into a value that stands on
 * its own, and drawLightTypeIcon paints from that value without the store or the engine.
 * Footprints are in design-box units and are scaled to the target rectangle when drawn.
 */
#include "app/stores/light_icon_store.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <type_traits>

#include "app/engine/native_lib.h"
#include "app/stores/native_light.h"

namespace lumora::app {

namespace {

// An engine function's answer, or `fallback` when the engine lacks it.
template <typename R, typename... P, typename... A>
R callOr(R (*fn)(P...), std::type_identity_t<R> fallback, A... args) {
  // R is deduced from the function pointer alone, so the fallback converts to the function's
  // return type instead of taking part in deduction.
  return fn == nullptr ? fallback : fn(args...);
}

}  // namespace

LightIconStore::LightIconStore(const NativeLib& lib) : lib_(lib) {
  const NativeFunctionTable& t = lib_.table();
  boxSize_ = QSizeF(callOr(t.lm_icon_box_width, 0.0), callOr(t.lm_icon_box_height, 0.0));
  // Stays 0 when the engine has no such function, so the loop below adds no stops and the gloss is
  // left out when drawing.
  const int32_t count = callOr(t.lm_icon_gloss_stop_count, 0);
  gloss_.centreFraction = callOr(t.lm_icon_gloss_centre_fraction, 0.0);
  gloss_.radiusFraction = callOr(t.lm_icon_gloss_radius_fraction, 0.0);
  for (int32_t i = 0; i < count; ++i) {
    gloss_.stops.append({colourFromArgb(callOr(t.lm_icon_gloss_stop_color, 0u, i)),
                         callOr(t.lm_icon_gloss_stop_offset, 0.0, i)});
  }
}

LightIconStore& LightIconStore::shared() {
  static LightIconStore store(NativeLib::shared());
  return store;
}

// The reference points into the cache, and a later insert may move its entries, so copy the art
// before asking for another icon.
const LightIconArt& LightIconStore::art(int32_t icon) {
  auto found = cache_.constFind(icon);
  if (found != cache_.constEnd()) return *found;
  const NativeFunctionTable& t = lib_.table();
  LightIconArt art;
  art.asset = lib_.iconAsset(icon);
  // With no asset name the image stays null, and drawing then leaves out the artwork.
  if (!art.asset.isEmpty()) {
    art.image = QImage(QStringLiteral(":/lumora/lights/%1.png").arg(art.asset));
  }
  art.footprint = QRectF(callOr(t.lm_icon_x, 0.0, icon), callOr(t.lm_icon_y, 0.0, icon),
                         callOr(t.lm_icon_width, 0.0, icon), callOr(t.lm_icon_height, 0.0, icon));
  // Any number other than 1 or 2, and a missing function, gives the rounded rectangle.
  switch (callOr(t.lm_icon_shape, 0, icon)) {
    case 1:
      art.shape = LightIconArt::Shape::ellipse;
      break;
    case 2:
      art.shape = LightIconArt::Shape::ring;
      break;
    default:
      art.shape = LightIconArt::Shape::roundedRectangle;
  }
  art.cornerRadius = callOr(t.lm_icon_corner_radius, 0.0, icon);
  art.strokeWidth = callOr(t.lm_icon_stroke_width, 0.0, icon);
  return *cache_.insert(icon, art);
}

uint32_t LightIconStore::unlitColour() const {
  return callOr(lib_.table().lm_icon_unlit_color, 0u);
}

double LightIconStore::glossOpacity(bool lit) const {
  return callOr(lib_.table().lm_icon_gloss_opacity, 1.0, lit ? 1 : 0);
}

QPainterPath footprintPath(const LightIconArt& art, QSizeF box, const QRectF& rect) {
  QPainterPath path;
  // Written as a negated comparison so that NaN is turned away along with zero and negative sizes,
  // before the divisions below.
  if (!(box.width() > 0) || !(box.height() > 0)) return path;
  const double sx = rect.width() / box.width();
  const double sy = rect.height() / box.height();
  const QRectF lit(rect.x() + sx * art.footprint.x(), rect.y() + sy * art.footprint.y(),
                   sx * art.footprint.width(), sy * art.footprint.height());
  switch (art.shape) {
    case LightIconArt::Shape::roundedRectangle:
      // Both radii use the horizontal scale, so corners keep circular arcs even when the rectangle
      // is stretched.
      path.addRoundedRect(lit, sx * art.cornerRadius, sx * art.cornerRadius);
      break;
    case LightIconArt::Shape::ellipse:
      path.addEllipse(lit);
      break;
    case LightIconArt::Shape::ring: {
      const double stroke = sx * art.strokeWidth;
      QPainterPath centre;
      // A stroke spreads half its width to each side, so the centre line is inset by that half.
      // With a 20-wide footprint and a stroke of 4, the line is 16 wide, the outer edge 20 and the
      // hole 12.
      centre.addEllipse(lit.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
      QPainterPathStroker stroker;
      stroker.setWidth(stroke);
      stroker.setCapStyle(Qt::FlatCap);
      stroker.setJoinStyle(Qt::MiterJoin);
      stroker.setMiterLimit(10);
      path = stroker.createStroke(centre);
      break;
    }
  }
  return path;
}

LightTypeIconLook lightTypeIconLook(LightIconStore& store, int32_t icon, uint32_t swatchArgb) {
  // A swatch of 0 means unlit, and this choice decides both the fill colour and the gloss opacity.
  const bool lit = swatchArgb != 0;
  LightTypeIconLook look;
  look.art = store.art(icon);
  look.box = store.boxSize();
  look.gloss = store.gloss();
  look.fill = colourFromArgb(lit ? swatchArgb : store.unlitColour());
  if (!look.gloss.stops.isEmpty() && look.gloss.radiusFraction > 0) {
    look.glossOpacity = store.glossOpacity(lit);
  }
  return look;
}

void drawLightTypeIcon(QPainter& painter, const LightTypeIconLook& look, const QRectF& rect) {
  const LightIconArt& art = look.art;
  const QSizeF box = look.box;
  const QPainterPath path = footprintPath(art, box, rect);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.fillPath(path, look.fill);
  const LightIconGloss& gloss = look.gloss;
  // An empty design box gives an empty path, so this test also guards the divisions by the box
  // size below.
  if (!gloss.stops.isEmpty() && gloss.radiusFraction > 0 && !path.isEmpty()) {
    const QRectF& fp = art.footprint;
    const QPointF centre(
        rect.x() + rect.width() * (fp.x() + fp.width() * 0.5) / box.width(),
        rect.y() + rect.height() * (fp.y() + gloss.centreFraction * fp.height()) / box.height());
    // Measured against heights alone. For a rectangle 48 high, a box 24 high, a footprint 20 high
    // and a fraction of 0.5, the radius is 48 / 24 * 10 = 20.
    const double radius = rect.height() / box.height() * (gloss.radiusFraction * fp.height());
    QRadialGradient sheen(centre, radius);
    for (const LightIconGloss::Stop& stop : gloss.stops) {
      sheen.setColorAt(stop.location, stop.colour);
    }
    // Multiplied into the painter's current opacity, so an icon drawn faded keeps its gloss in
    // proportion.
    painter.setOpacity(painter.opacity() * look.glossOpacity);
    painter.fillPath(path, sheen);
  }
  painter.restore();
  // Painted after the restore, so the gloss opacity does not dim the artwork. It fills the whole
  // rectangle, not just the footprint.
  if (!art.image.isNull()) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, art.image);
    painter.restore();
  }
}

}  // namespace lumora::app
