// A numbered step: its badge, an optional heavy title and the detail.
import QtQuick
import QtQuick.Controls

Column {
    id: root

    property int number: 0
    property string title: ""
    required property string detail

    width: parent ? parent.width : 280
    topPadding: number > 0 || title.length > 0 ? 24 : 12
    spacing: 12

    StepBadge {
        visible: root.number > 0
        number: root.number
    }
    Column {
        width: root.width
        spacing: 4
        Label {
            visible: root.title.length > 0
            width: parent.width
            text: root.title
            font.pixelSize: 13
            font.weight: Font.Black
            wrapMode: Text.WordWrap
        }
        Label {
            width: parent.width
            text: root.detail
            font.pixelSize: 13
            wrapMode: Text.WordWrap
        }
    }
}
