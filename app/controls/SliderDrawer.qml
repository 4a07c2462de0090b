// The drawer under a light row or folder header that slides its sliders open while the light is
// on. While `held` it keeps the state and height it had when the hold began, so a change made
// during an interaction does not fold the controls away under the pointer; on release it catches
// up. Height and opacity animate together (0.3 s ease-in-out), or change at once while the desktop
// asks for reduced motion.
import QtQuick
import Lumora.Stores

Item {
    id: root

    property bool open: false
    property bool held: false
    default property alias content: holder.data

    property bool lastOpen: false
    // The latest natural height of the content, and the height the drawer opens to.
    property real measured: 0
    property real openHeight: 0
    readonly property bool shown: root.held ? root.lastOpen : root.open
    readonly property real naturalHeight: holder.childrenRect.height
    property real progress: 0

    implicitHeight: root.progress === 1 && root.openHeight === 0 ? root.naturalHeight
                                                                 : root.progress * root.openHeight
    height: implicitHeight
    clip: true
    opacity: root.progress
    // Takes clicks and is read out only while shown.
    enabled: root.shown
    Accessible.ignored: !root.shown

    Behavior on progress {
        id: progressAnimation
        enabled: false
        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
    }
    Behavior on openHeight {
        id: heightAnimation
        NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
    }

    function setOpenHeight(v, animated) {
        heightAnimation.enabled = animated && !ReduceMotion.on
        root.openHeight = v
        heightAnimation.enabled = true
    }

    onShownChanged: root.progress = root.shown ? 1 : 0
    onOpenChanged: if (!root.held) root.lastOpen = root.open
    onHeldChanged: {
        if (root.held)
            return
        root.lastOpen = root.open
        if (root.measured !== root.openHeight)
            root.setOpenHeight(root.measured, true)
    }
    onNaturalHeightChanged: {
        const v = root.naturalHeight
        root.measured = v
        if (root.openHeight === 0)
            root.setOpenHeight(v, false)
        else if (!root.held)
            root.setOpenHeight(v, true)
    }
    Component.onCompleted: {
        // A drawer that appears held shows the state the hold began with, not `open`.
        if (!root.held)
            root.lastOpen = root.open
        root.progress = root.shown ? 1 : 0
        if (root.naturalHeight > 0) {
            root.measured = root.naturalHeight
            root.setOpenHeight(root.naturalHeight, false)
        }
        progressAnimation.enabled = Qt.binding(() => !ReduceMotion.on)
    }

    Item {
        id: holder
        objectName: "drawerContent"
        width: root.width
        height: root.naturalHeight
        // A closed drawer draws nothing of its content.
        visible: root.progress > 0
    }
}
