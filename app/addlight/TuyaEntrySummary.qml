// The one entry read from a paste: its name (or device ID) in bold, then the device ID and the
// address; read as one element.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Item {
    id: root

    required property var entry
    readonly property string title: entry.name.length > 0 ? entry.name : entry.devId

    width: 280
    implicitHeight: lines.implicitHeight + 24 + 12
    Accessible.role: Accessible.StaticText
    Accessible.name: [root.title, root.entry.devId, root.entry.address]
        .filter(t => t.length > 0).join(", ")

    AddLightCardSurface {
        y: 12
        width: root.width
        height: lines.implicitHeight + 24
    }
    Column {
        id: lines
        x: 12
        y: 24
        width: root.width - 24
        spacing: 2
        Label {
            objectName: "summaryTitle"
            width: parent.width
            text: root.title
            font.pixelSize: 13
            font.bold: true
            wrapMode: Text.WrapAnywhere
            Accessible.ignored: true
        }
        Label {
            width: parent.width
            text: root.entry.devId
            font.pixelSize: 11
            opacity: 0.65
            wrapMode: Text.WrapAnywhere
            Accessible.ignored: true
        }
        Label {
            objectName: "summaryAddress"
            visible: root.entry.address.length > 0
            width: parent.width
            text: root.entry.address
            font.pixelSize: 11
            opacity: 0.65
            Accessible.ignored: true
        }
    }
}
