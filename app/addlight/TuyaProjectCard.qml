// The card that stands for the cloud codes once they worked: "Tuya project" with the Access ID
// (shortened in the middle) and "Change", which brings the codes back.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AbstractButton {
    id: root

    required property string accessId
    signal change

    width: 280
    implicitHeight: row.implicitHeight + 24
    hoverEnabled: true
    Accessible.role: Accessible.Button
    Accessible.name: "Change Tuya project"
    Accessible.description: accessId
    Accessible.onPressAction: root.change()
    onClicked: root.change()

    background: AddLightCardSurface {}
    contentItem: Item {
        Row {
            id: row
            x: 12
            y: 12
            width: root.width - 24
            spacing: 12

            Column {
                width: row.width - change.implicitWidth - row.spacing
                spacing: 2
                anchors.verticalCenter: parent.verticalCenter
                Label {
                    text: "Tuya project"
                    font.pixelSize: 13
                    font.bold: true
                    Accessible.ignored: true
                }
                Label {
                    objectName: "projectAccessId"
                    width: parent.width
                    text: root.accessId
                    font.pixelSize: 11
                    opacity: 0.65
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                    Accessible.ignored: true
                }
            }
            Label {
                id: change
                text: "Change"
                font.pixelSize: 11
                opacity: 0.65
                anchors.verticalCenter: parent.verticalCenter
                Accessible.ignored: true
            }
        }
    }
}
