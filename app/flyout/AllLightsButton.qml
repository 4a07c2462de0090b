// The all-lights button of the header: one press turns every light off; with a restore pending
// the same press brings the lights back. Disabled while a switch runs.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores

// The classic look gives the header's pair the plain round button.
FlyoutButton {
    id: root

    // The all-lights store (AllLightsStore).
    required property AllLightsStore store
    readonly property bool reduceMotion: ReduceMotion.on

    objectName: "lights.toggleAll"
    circular: true
    width: 24
    height: 24
    visible: root.store.isVisible
    // The leading half of the header's pair comes in with a spring, at once while the desktop
    // asks for reduced motion. While a switch runs it is dimmed.
    opacity: (root.store.isVisible ? 1 : 0) * (root.enabled ? 1 : 0.4)
    Behavior on opacity {
        enabled: !root.reduceMotion
        SpringAnimation { spring: 4; damping: 0.3; epsilon: 0.01 }
    }
    enabled: !root.store.switching
    ToolTip.text: root.store.actionTitle
    ToolTip.visible: hovered
    Accessible.role: Accessible.Button
    Accessible.name: root.store.actionTitle
    onClicked: root.store.toggleFromButton()
    // Qt 6.4's buttons do not answer an accessibility Press by themselves.
    Accessible.onPressAction: if (root.enabled) root.store.toggleFromButton()
    // A restore that became possible while the flyout was closed shows at once.
    onVisibleChanged: if (visible) root.store.refreshRestore()
    Component.onCompleted: if (visible) root.store.refreshRestore()

    contentItem: Item {
        AllLightsGlyph {
            id: glyph
            objectName: "allLightsGlyph"
            anchors.centerIn: parent
            width: 16
            height: 16
            restores: root.store.showsRestore
            color: root.palette.buttonText
            Accessible.ignored: true

            // The symbols swap by shrinking away and growing back, unless motion is reduced.
            onRestoresChanged: if (!root.reduceMotion) swap.restart()
            SequentialAnimation {
                id: swap
                NumberAnimation {
                    target: glyph; property: "scale"; to: 0.4; duration: 120
                    easing.type: Easing.InQuad
                }
                SpringAnimation { target: glyph; property: "scale"; to: 1; spring: 4; damping: 0.3 }
            }
        }
    }
}
