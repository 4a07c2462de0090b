// The content of a small advice popover on the Looks tab: label-coloured text at most 240 wide,
// never cut short vertically, on the window's background with 12 around it (outside the 240).
import QtQuick
import QtQuick.Controls

Control {
    id: root

    implicitWidth: Math.min(240, implicitContentWidth) + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 12
    background: Rectangle {
        color: root.palette.window
    }
}
