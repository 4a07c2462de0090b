// A step's status line: a spinner while busy, then the error in red, or else the note (orange
// for a caution); nothing at all, and no height, when there is neither. With `lines` set, the
// text is cut to that many lines and their height is kept even while there is nothing to say.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Row {
    id: root

    property bool busy: false
    property string error: ""
    property string note: ""
    property bool caution: false
    property int lines: 0
    readonly property var line: AddLightMetrics.stepStatus(busy, error, note, caution)

    visible: line.shown || lines > 0
    height: !visible ? 0
          : lines > 0 ? Math.max(implicitHeight, topPadding + reserve.implicitHeight)
          : implicitHeight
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
        maximumLineCount: root.lines > 0 ? root.lines : 2147483647
        elide: root.lines > 0 ? Text.ElideRight : Text.ElideNone
        font.pixelSize: 12
        color: root.line.tone === "error" ? "red"
             : root.line.tone === "caution" ? "orange" : root.palette.placeholderText
    }
    // Measures the kept lines; never shown, so never read.
    Label {
        id: reserve
        visible: false
        text: Array(Math.max(root.lines, 1)).fill(" ").join("\n")
        font.pixelSize: 12
    }
}
