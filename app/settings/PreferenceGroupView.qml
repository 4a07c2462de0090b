// One group of rows: a rounded section with hairline separators between its rows.
import QtQuick
import Lumora.Settings

Rectangle {
    id: group

    required property PreferenceGroup model
    required property HotKeyRecorder recorder

    implicitHeight: rows.implicitHeight
    radius: 6
    clip: true
    color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.05)
    border.width: 1
    border.color: Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.12)

    Column {
        id: rows
        width: parent.width
        Repeater {
            model: group.model.rows
            delegate: Column {
                id: entry
                required property PreferenceRow modelData
                required property int index
                width: rows.width
                PreferenceRowView {
                    width: entry.width
                    model: entry.modelData
                    recorder: group.recorder
                }
                Rectangle {
                    objectName: "separator"
                    visible: entry.index < group.model.rowCount - 1
                    x: 10
                    width: entry.width - 20
                    height: 1
                    color: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                   palette.windowText.b, 0.12)
                }
            }
        }
    }
}
