// A section's or row's icon: one of the app's symbols, white on a coloured tile, or plain in the
// text colour when it has no tile.
import QtQuick
import Lumora.Controls

Item {
    id: tile

    required property string symbol
    property bool hasTile: true
    property color tileColour: "grey"
    property color plainColour: "black"

    implicitWidth: 20
    implicitHeight: 20

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        radius: 4.5
        visible: tile.hasTile
        color: tile.tileColour
    }
    SymbolIcon {
        anchors.centerIn: parent
        width: tile.hasTile ? tile.width * 0.55 : tile.width * 0.7
        height: width
        name: tile.symbol
        color: tile.hasTile ? "white" : tile.plainColour
    }
}
