// The round "info" button over the Looks picture; its popover says why the face's brightness may
// not follow the lights while the camera adjusts its exposure by itself.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

AbstractButton {
    id: root

    property bool showsAdvice: false

    objectName: "exposureInfo"
    implicitWidth: 26
    implicitHeight: 26
    hoverEnabled: true
    // The circle is the button's hit shape.
    containmentMask: QtObject {
        function contains(point: point): bool {
            const dx = point.x - root.width / 2, dy = point.y - root.height / 2
            return dx * dx + dy * dy <= root.width * root.width / 4
        }
    }
    Accessible.role: Accessible.Button
    Accessible.name: "Camera exposure"
    ToolTip.text: "Camera exposure"
    ToolTip.visible: root.hovered && !root.showsAdvice
    ToolTip.delay: 500
    onClicked: root.showsAdvice = !root.showsAdvice
    Accessible.onPressAction: root.showsAdvice = !root.showsAdvice

    background: Rectangle {
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.65)
    }
    contentItem: Item {
        SymbolIcon {
            anchors.centerIn: parent
            width: 14
            height: 14
            name: "info.circle"
            color: "white"
        }
    }

    Popup {
        id: advice
        objectName: "exposureAdvice"
        // Below the button, its arrow pointing up at it, kept inside the window.
        x: (root.width - width) / 2
        y: root.height + 2
        margins: 6
        padding: 0
        topPadding: 6
        visible: root.showsAdvice
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        onClosed: root.showsAdvice = false
        background: Item {
            Rectangle {
                y: 6
                width: parent.width
                height: parent.height - 6
                radius: 8
                color: advice.palette.window
                border.width: 1
                border.color: advice.palette.mid
            }
            // The arrow, under the button even when the window pushed the popover aside.
            Rectangle {
                objectName: "adviceArrow"
                x: Math.max(8, Math.min(parent.width - 18, root.width / 2 - advice.x - 5))
                y: 1
                width: 10
                height: 10
                rotation: 45
                color: advice.palette.window
            }
        }
        contentItem: LooksAdvicePopover {
            contentItem: Label {
                objectName: "adviceText"
                text: "Your camera adjusts exposure automatically, so brightness may stay the same when your lights change."
                wrapMode: Text.Wrap
                color: palette.windowText
            }
        }
    }
}
