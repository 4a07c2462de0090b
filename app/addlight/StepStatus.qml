// A step's status line: a spinner while busy, then the error in red, or else the note (orange
// for a caution); nothing at all, and no height, when there is neither.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Row {
    id: root

    property bool busy: false
    property string error: ""
    property string note: ""
    property bool caution: false
    readonly property var line: AddLightMetrics.stepStatus(busy, error, note, caution)

    visible: line.shown
    height: visible ? implicitHeight : 0
    topPadding: 12
    spacing: 8

    BusyIndicator {
        visible: root.line.spinner
        running: visible
        width: 16
        height: 16
        Accessible.name: "Working"
    }
    Label {
        objectName: "statusText"
        visible: text.length > 0
        width: Math.min(implicitWidth, 296)
        text: root.line.text
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: root.line.tone === "error" ? "red"
             : root.line.tone === "caution" ? "orange" : root.palette.placeholderText
    }
}
