// A popover inside the flyout window, so the focus stays there: it points at `target` (in its
// parent's coordinates) with its arrow on the top or the bottom edge and is kept inside the
// window. It shows while `shown` is true; a click outside or Escape closes it.
import QtQuick
import QtQuick.Controls

Popup {
    id: root

    property point target
    property bool arrowTop: true
    property bool shown: false
    readonly property real arrow: 8

    // A turn later, so what opening and closing report never lands inside the change of `shown`.
    function follow() {
        if (root.shown && !root.visible)
            root.open()
        else if (!root.shown && root.visible)
            root.close()
    }
    // qmllint disable type
    onShownChanged: Qt.callLater(root.follow)
    Component.onCompleted: Qt.callLater(root.follow)
    // qmllint enable type

    x: root.target.x - root.width / 2
    y: root.arrowTop ? root.target.y : root.target.y - root.height
    margins: 8
    padding: 0
    topPadding: root.arrowTop ? root.arrow : 0
    bottomPadding: root.arrowTop ? 0 : root.arrow
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {
        Rectangle {
            objectName: "popoverArrow"
            width: 12
            height: 12
            rotation: 45
            x: Math.max(10, Math.min(parent.width - 22, root.target.x - root.x - 6))
            y: root.arrowTop ? root.arrow - 6 : parent.height - root.arrow - 6
            color: root.palette.window
            border.color: root.palette.mid
            antialiasing: true
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: root.arrowTop ? root.arrow : 0
            anchors.bottomMargin: root.arrowTop ? 0 : root.arrow
            radius: 8
            color: root.palette.window
            border.color: root.palette.mid
            antialiasing: true
        }
        // Covers the arrow's inner half so it joins the body.
        Rectangle {
            width: 12
            height: 7
            x: Math.max(10, Math.min(parent.width - 22, root.target.x - root.x - 6))
            y: root.arrowTop ? root.arrow + 1 : parent.height - root.arrow - 8
            color: root.palette.window
        }
    }
}
