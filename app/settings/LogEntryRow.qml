// One log entry: its level, tag and first line; expanded, also its time, its whole message and
// where it came from.
import QtQuick
import QtQuick.Controls
import Lumora.Settings

Rectangle {
    id: row

    required property PreferencesLogsViewController viewer
    required property int entryId
    required property int level
    required property string time
    required property string tag
    required property string firstLine
    // Read again on every selection change.
    readonly property bool selected: row.viewer.selectionCount >= 0 && row.viewer.isSelected(row.entryId)
    readonly property bool expanded: row.viewer.expandedId === row.entryId
    readonly property color secondary: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                               palette.windowText.b, 0.6)

    signal menuRequested()

    objectName: "logRow"
    height: column.implicitHeight + 4
    color: row.selected ? Qt.rgba(palette.highlight.r, palette.highlight.g, palette.highlight.b, 0.3)
                        : "transparent"
    Accessible.role: Accessible.ListItem
    Accessible.name: badge.code + (row.tag !== "" ? " " + row.tag : "")
                     + (row.firstLine !== "" ? " " + row.firstLine : "")
    Accessible.selectable: true
    Accessible.selected: row.selected
    Accessible.onPressAction: row.viewer.select(row.entryId, Qt.NoModifier)

    Column {
        id: column
        x: 6
        y: 2
        width: row.width - 12
        spacing: 3

        Row {
            spacing: 6
            LogLevelBadge {
                id: badge
                anchors.verticalCenter: parent.verticalCenter
                level: row.level
            }
            Label {
                visible: row.expanded
                anchors.verticalCenter: parent.verticalCenter
                text: row.time
                font.family: "monospace"
                font.pixelSize: 10
                color: row.secondary
                Accessible.ignored: true
            }
            Label {
                visible: row.tag !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: row.tag
                font.pixelSize: 10
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.ignored: true
            }
        }
        Label {
            visible: !row.expanded
            width: column.width
            text: row.firstLine
            elide: Text.ElideRight
            maximumLineCount: 1
            Accessible.ignored: true
        }
        Label {
            objectName: "logMessage"
            visible: row.expanded
            width: column.width
            text: row.expanded ? row.viewer.message(row.entryId) : ""
            wrapMode: Text.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: 12
            Accessible.ignored: true
        }
        Label {
            objectName: "logDetail"
            visible: row.expanded
            text: row.expanded ? row.viewer.detailLine(row.entryId) : ""
            font.pixelSize: 9
            color: row.secondary
            Accessible.ignored: true
        }
    }

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (mouse) => {
            if (mouse.button === Qt.RightButton) {
                row.viewer.selectForMenu(row.entryId)
                row.menuRequested()
            } else {
                row.viewer.select(row.entryId, mouse.modifiers)
            }
        }
    }
}
