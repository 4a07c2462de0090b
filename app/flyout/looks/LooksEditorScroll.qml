// A vertical scroll area as tall as its content, up to `maxHeight`; only a taller content
// scrolls and bounces.
import QtQuick
import QtQuick.Controls

Flickable {
    id: root

    property real maxHeight: 360
    // Built once, as wide as the area.
    property Component content
    // The content's laid-out height; undefined until it is built.
    readonly property var measuredHeight: holder.status === Loader.Ready && holder.item !== null
                                          ? (holder.item as Item).implicitHeight : undefined
    readonly property bool scrolls: root.measuredHeight !== undefined
                                    && root.measuredHeight > root.maxHeight

    implicitWidth: holder.implicitWidth
    height: root.measuredHeight === undefined ? root.maxHeight
                                              : Math.min(root.maxHeight, root.measuredHeight)
    contentWidth: width
    contentHeight: root.measuredHeight === undefined ? 0 : root.measuredHeight
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: root.scrolls ? Flickable.DragAndOvershootBounds : Flickable.StopAtBounds
    interactive: root.scrolls
    clip: true

    ScrollBar.vertical: ScrollBar {
        objectName: "editorScrollBar"
        policy: root.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
    }

    Loader {
        id: holder
        width: root.width
        sourceComponent: root.content
    }
}
