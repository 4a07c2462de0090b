// What dropping here would do ("Move here" and its symbol), riding under the drag image. It
// takes no pointer events.
import QtQuick
import Lumora.Controls

Rectangle {
    id: root

    property string text
    property string symbol

    z: 11
    enabled: false
    width: row.implicitWidth + 12
    height: row.implicitHeight + 10
    radius: 6
    color: palette.window
    border.width: 0.6
    border.color: palette.mid

    Row {
        id: row
        x: 6
        y: 5
        spacing: 4
        SymbolIcon {
            objectName: "dropHintSymbol"
            anchors.verticalCenter: parent.verticalCenter
            width: 13
            height: 13
            name: root.symbol
            color: palette.windowText
        }
        Text {
            objectName: "dropHintText"
            text: root.text
            font.pixelSize: 11
            font.weight: Font.Medium
            color: palette.windowText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
