// A popover inside the flyout window, so the focus stays there. It sits on the `edge` side of
// `target` (in its parent's coordinates), its arrow pointing back at it, and takes the other
// side when the window has no room for it there; it is kept inside the window. It shows while
// `shown` is true; a click outside or Escape closes it.
import QtQuick
import QtQuick.Controls

Popup {
    id: root

    property point target
    // Qt.TopEdge: above the target; Qt.BottomEdge: below it.
    property int edge: Qt.BottomEdge
    property bool shown: false
    readonly property real arrow: 8

    // The room the window leaves above and below the target.
    readonly property real roomAbove: root.parent ? root.parent.mapToItem(null, root.target).y
                                                    - root.margins : 0
    readonly property real roomBelow: root.parent ? root.parent.Window.height - root.roomAbove
                                                    - 2 * root.margins : 0
    // Its height with the arrow, whichever side that is on.
    readonly property real needs: root.implicitContentHeight + root.arrow
    readonly property bool above: root.edge === Qt.TopEdge
        ? root.needs <= root.roomAbove || root.roomAbove >= root.roomBelow
        : root.needs > root.roomBelow && root.roomAbove > root.roomBelow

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
    y: root.above ? root.target.y - root.height : root.target.y
    margins: 8
    padding: 0
    topPadding: root.above ? 0 : root.arrow
    bottomPadding: root.above ? root.arrow : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {
        Rectangle {
            objectName: "popoverArrow"
            width: 12
            height: 12
            rotation: 45
            x: Math.max(10, Math.min(parent.width - 22, root.target.x - root.x - 6))
            y: root.above ? parent.height - root.arrow - 6 : root.arrow - 6
            color: root.palette.window
            border.color: root.palette.mid
            antialiasing: true
        }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: root.above ? 0 : root.arrow
            anchors.bottomMargin: root.above ? root.arrow : 0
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
            y: root.above ? parent.height - root.arrow - 8 : root.arrow + 1
            color: root.palette.window
        }
    }
}
