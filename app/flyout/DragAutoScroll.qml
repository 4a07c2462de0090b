// Scrolls `view` while a drag is held near its top or bottom edge, faster nearer the edge and
// never past its ends; after each step `scrolled` lets the drag aim again at the content now
// under the pointer.
import QtQuick
import Lumora.Flyout

Timer {
    id: root

    required property Flickable view
    // A drag runs in a view that scrolls.
    property bool active: false
    // The pointer, in the view's coordinates.
    property point pointer: Qt.point(-1, -1)
    readonly property size viewSize: Qt.size(root.view.width, root.view.height)
    signal scrolled()

    interval: DragScroll.interval
    repeat: true
    running: root.active && DragScroll.step(root.pointer, root.viewSize) !== 0
    onTriggered: {
        const v = root.view
        const y = DragScroll.next(v.contentY, root.pointer, root.viewSize, v.originY - v.topMargin,
                                  v.originY + v.contentHeight + v.bottomMargin - v.height)
        if (y === v.contentY) return
        v.contentY = y
        root.scrolled()
    }
}
