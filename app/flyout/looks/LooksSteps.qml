// The set-up's step header: numbered markers joined by lines, the current one filled, the done
// ones ticked. Read out as one element, "Step 2 of 4, Get ready".
import QtQuick
import QtQuick.Controls
import Lumora.Controls

Item {
    id: root

    // {titles, current, accessibleName} as LooksViews.steps gives it.
    property var header: ({})
    readonly property var titles: root.header.titles !== undefined ? root.header.titles : []
    readonly property int current: root.header.current !== undefined ? root.header.current : 0
    // The free width the connecting lines share.
    readonly property real lineWidth: root.titles.length < 2 ? 0
        : Math.max(6, (root.width - entries.entriesWidth - 6 * 2 * (root.titles.length - 1))
                      / (root.titles.length - 1))

    implicitHeight: 18
    height: 18
    Accessible.role: Accessible.StaticText
    Accessible.name: root.header.accessibleName !== undefined ? root.header.accessibleName : ""

    Row {
        id: entries
        property real entriesWidth: 0
        spacing: 6
        height: 18
        Accessible.ignored: true

        Repeater {
            id: repeater
            model: root.titles
            onItemAdded: entries.measure()
            onItemRemoved: entries.measure()

            Row {
                id: entry
                required property string modelData
                required property int index
                readonly property bool isCurrent: entry.index === root.current
                readonly property bool isDone: entry.index < root.current
                spacing: 6
                height: 18

                Rectangle {
                    objectName: "stepLine" + entry.index
                    visible: entry.index >= 1
                    width: root.lineWidth
                    height: 1
                    anchors.verticalCenter: parent.verticalCenter
                    color: entry.index <= root.current ? palette.highlight : palette.mid
                }
                Row {
                    objectName: "stepEntry" + entry.index
                    spacing: 5
                    height: 18
                    Rectangle {
                        objectName: "stepMarker" + entry.index
                        width: 18
                        height: 18
                        radius: 9
                        color: entry.isCurrent ? palette.highlight : "transparent"
                        border.width: entry.isCurrent ? 0 : 1
                        border.color: entry.isDone ? palette.highlight : palette.placeholderText
                        Label {
                            visible: !entry.isDone
                            anchors.centerIn: parent
                            text: String(entry.index + 1)
                            font.pixelSize: 11
                            font.weight: Font.DemiBold
                            color: entry.isCurrent ? "white" : palette.placeholderText
                        }
                        SymbolIcon {
                            objectName: "stepCheck" + entry.index
                            visible: entry.isDone
                            anchors.centerIn: parent
                            width: 8
                            height: 8
                            name: "checkmark"
                            bold: true
                            color: palette.highlight
                        }
                    }
                    Label {
                        objectName: "stepTitle" + entry.index
                        anchors.verticalCenter: parent.verticalCenter
                        text: entry.modelData
                        font.pixelSize: 12
                        font.weight: entry.isCurrent ? Font.DemiBold : Font.Normal
                        color: entry.isCurrent ? palette.text : palette.placeholderText
                    }
                }
            }
        }

        function measure() {
            let total = 0
            for (let i = 0; i < repeater.count; ++i) {
                const item = repeater.itemAt(i)
                if (item !== null) total += item.children[1].implicitWidth
            }
            entries.entriesWidth = total
        }
    }
}
