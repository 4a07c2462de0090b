// The card fill behind a hub or brand card: 12-point corners, lighter while the pointer is over
// it.
import QtQuick

Rectangle {
    property bool hovering: false

    radius: 12
    color: hovering ? Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.12)
                    : Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.06)
}
