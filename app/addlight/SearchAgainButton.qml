// Searches again; an icon alone, named for the screen reader.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

ToolButton {
    id: root

    signal activated

    ToolTip.text: "Search again"
    ToolTip.visible: hovered
    Accessible.name: "Search again"
    Accessible.onPressAction: root.activated()
    onClicked: root.activated()

    SymbolIcon {
        anchors.centerIn: parent
        width: 14
        height: 14
        name: "arrow.clockwise"
        color: root.palette.buttonText
    }
}
