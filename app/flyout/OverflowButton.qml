// The overflow ("More") button of the flyout's header and of the USB permission pane: the round
// "ellipsis" button, with the accent dot on its corner while an update waits.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

FlyoutCircleButton {
    id: root

    property bool updateAvailable: false

    width: 24
    height: 24
    symbol: "ellipsis"
    ToolTip.text: "More"
    ToolTip.visible: hovered
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: root.updateAvailable ? "More, update available" : "More"

    Rectangle {
        objectName: "updateBadge"
        visible: root.updateAvailable
        width: 6
        height: 6
        radius: 3
        color: root.palette.highlight
        x: root.width - width + 4
        y: -3
        Accessible.ignored: true
    }
}
