// The tiny glyphs that stand for a light's tones in the tone selector, drawn with QPainter in a
// 16 × 16 design box scaled to the size asked for.
#pragma once

#include <QPainter>

namespace lumora::app {

enum class ToneGlyph { temperature, colour, washedColour, rgbw, off, plainOn };

// Fills the square (0, 0, size, size) of the painter's coordinates; the painter's state is as it
// was afterwards.
void drawToneGlyph(QPainter& painter, ToneGlyph glyph, double size, bool dark, bool selected);

}  // namespace lumora::app
