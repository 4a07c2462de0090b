// The line between two rows of a choice card.
import QtQuick

Item {
    width: parent ? parent.width : 0
    height: 1

    Rectangle {
        x: 10
        width: parent.width - 20
        height: 1
        color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.15)
    }
}
