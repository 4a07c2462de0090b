// The flat surface behind a row or card of the flyout: a rounded rectangle in the card colour
// (white at 4 % on a dark palette, black at 5 % on a light one), or in `tint` when one is given.
// It is the one place that colour is made; the rules inside cards draw with `card` too.
import QtQuick

Rectangle {
    id: root

    property real cornerRadius: 12
    // A state colour in place of the card colour; null for the card colour.
    property var tint: null
    property bool dark: palette.window.hslLightness < 0.5
    readonly property color card: root.dark ? Qt.rgba(1, 1, 1, 0.04) : Qt.rgba(0, 0, 0, 0.05)

    radius: root.cornerRadius
    color: root.tint !== null ? root.tint : root.card
}
