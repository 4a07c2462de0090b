// A card of choice rows: as tall as its rows, or exactly `scrollHeight` and scrolling.
import QtQuick
import QtQuick.Controls

Rectangle {
    id: root

    property real scrollHeight: -1
    default property alias rows: stack.data
    property alias contentY: flick.contentY
    readonly property alias contentHeight: flick.contentHeight

    width: 296
    height: scrollHeight >= 0 ? scrollHeight : stack.implicitHeight
    radius: 12
    clip: true
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.06)

    Flickable {
        id: flick
        anchors.fill: parent
        contentHeight: stack.implicitHeight
        interactive: root.scrollHeight >= 0 && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: stack
            width: root.width
        }
    }
}
