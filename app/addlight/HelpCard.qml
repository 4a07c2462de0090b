// A card with an info symbol, a bold title and a line of help; read as one element.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

Rectangle {
    id: root

    required property string title
    required property string text

    width: 320
    height: texts.implicitHeight + 24
    radius: 12
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.06)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.title + " " + root.text

    SymbolIcon {
        x: 12
        y: 12
        width: 15
        height: 15
        name: "info.circle"
        color: root.palette.windowText
        opacity: 0.65
        Accessible.ignored: true
    }
    Column {
        id: texts
        x: 37
        y: 12
        width: root.width - 37 - 12
        spacing: 2
        Label {
            width: parent.width
            text: root.title
            font.pixelSize: 13
            font.bold: true
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
        Label {
            width: parent.width
            text: root.text
            font.pixelSize: 11
            opacity: 0.65
            wrapMode: Text.WordWrap
            Accessible.ignored: true
        }
    }
}
