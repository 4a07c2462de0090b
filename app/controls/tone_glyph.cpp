#include "app/controls/tone_glyph.h"

#include <QPainterPath>
#include <array>

namespace lumora::app {
namespace {

QColor rgb(int r, int g, int b) { return QColor(r, g, b); }
QColor grey(double white, double alpha) { return QColor::fromRgbF(white, white, white, alpha); }

void ring(QPainter& p, QColor colour) {
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(colour, 1));
  p.drawEllipse(QRectF(1.7, 1.7, 12.6, 12.6));
}

void wheel(QPainter& p, const std::array<QColor, 6>& colours) {
  p.setPen(Qt::NoPen);
  for (int k = 0; k < 6; ++k) {
    QPainterPath wedge;
    wedge.moveTo(8, 8);
    // Angles grow clockwise on screen in a y-down box; Qt's arcTo counts counter-clockwise.
    wedge.arcTo(QRectF(2, 2, 12, 12), -(-90.0 + 60.0 * k), -60.0);
    wedge.closeSubpath();
    p.setBrush(colours[size_t(k)]);
    p.drawPath(wedge);
  }
}

}  // namespace

void drawToneGlyph(QPainter& p, ToneGlyph glyph, double size, bool dark, bool selected) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
  const QColor ringColour = dark ? grey(1, 0.85) : grey(0, 0.45);
  switch (glyph) {
    case ToneGlyph::temperature: {
      QPainterPath circle;
      circle.addEllipse(QRectF(1.9, 1.9, 12.2, 12.2));
      p.save();
      p.setClipPath(circle);
      p.fillRect(QRectF(0, 0, 8, 16), rgb(255, 180, 107));
      p.fillRect(QRectF(8, 0, 8, 16), rgb(185, 212, 255));
      p.restore();
      ring(p, ringColour);
      break;
    }
    case ToneGlyph::colour:
      wheel(p, {rgb(255, 59, 48), rgb(255, 204, 0), rgb(52, 199, 89), rgb(50, 215, 230),
                rgb(10, 96, 255), rgb(214, 58, 240)});
      ring(p, ringColour);
      break;
    case ToneGlyph::washedColour:
      wheel(p, {rgb(255, 179, 179), rgb(255, 233, 168), rgb(184, 240, 192), rgb(174, 238, 240),
                rgb(179, 194, 255), rgb(240, 179, 240)});
      ring(p, ringColour);
      break;
    case ToneGlyph::rgbw: {
      const std::array<std::pair<QRectF, QColor>, 4> dots{{
          {QRectF(2.6, 2.6, 4.8, 4.8), rgb(224, 27, 36)},
          {QRectF(8.6, 2.6, 4.8, 4.8), rgb(46, 194, 126)},
          {QRectF(2.6, 8.6, 4.8, 4.8), rgb(53, 132, 228)},
          {QRectF(8.8, 8.8, 4.4, 4.4), rgb(244, 244, 244)},
      }};
      for (const auto& [rect, colour] : dots) {
        if (selected) {
          p.setBrush(Qt::NoBrush);
          p.setPen(QPen(grey(0, 0.55), 1.5));
          p.drawEllipse(rect);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(rect);
        if (selected) {
          p.setBrush(Qt::NoBrush);
          p.setPen(QPen(grey(1, 0.9), 0.75));
          p.drawEllipse(rect);
        }
      }
      if (!selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(grey(0, 0.35), 0.6));
        p.drawEllipse(dots[3].first);
      }
      break;
    }
    case ToneGlyph::off:
      ring(p, selected ? grey(0, 1) : ringColour);
      break;
    case ToneGlyph::plainOn:
      p.setPen(Qt::NoPen);
      p.setBrush(rgb(255, 241, 220));
      p.drawEllipse(QRectF(1.9, 1.9, 12.2, 12.2));
      ring(p, ringColour);
      break;
  }
  p.restore();
}

}  // namespace lumora::app
