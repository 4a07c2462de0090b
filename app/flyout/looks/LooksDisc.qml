// One light's disc over the camera picture: the light's colour and glyph, a pulse while it is
// measured, a check once it is, its name beside it while queued or hovered. The disc's button
// is named by its light and carries the measuring state as its description.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Item {
    id: root

    required property lightingDisc disc
    required property lightingLight light
    // The engine's icon number; undefined when unknown.
    required property var icon
    required property bool measuring
    required property bool measured
    required property bool labelOnLeft
    required property bool editable
    property bool reduceMotion: false
    property bool isHovered: false
    // The pulse has been started (only while measuring, with motion).
    readonly property bool pulsing: pulseRing.visible
    readonly property color discColour: LooksDiscs.colour(root.light.colour)

    signal choose()
    signal hover(bool entered)

    width: 34
    height: 34

    HoverHandler {
        id: pointer
        onHoveredChanged: {
            root.isHovered = pointer.hovered
            root.hover(pointer.hovered)
        }
    }

    Rectangle {
        id: pulseRing
        objectName: "discPulse"
        visible: root.measuring && !root.reduceMotion
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.color: "white"
        border.width: 2
        scale: 1
        opacity: 0.8

        // Grows to 1.4 times the disc while fading out, once a second; a restart begins anew.
        ParallelAnimation {
            running: root.pulsing
            loops: Animation.Infinite
            onStopped: {
                pulseRing.scale = 1
                pulseRing.opacity = 0.8
            }
            NumberAnimation {
                target: pulseRing
                property: "scale"
                from: 1
                to: 1.4
                duration: 1000
                easing.type: Easing.OutQuad
            }
            NumberAnimation {
                target: pulseRing
                property: "opacity"
                from: 0.8
                to: 0
                duration: 1000
                easing.type: Easing.OutQuad
            }
        }
    }

    AbstractButton {
        id: button
        objectName: "discButton"
        anchors.fill: parent
        enabled: root.editable
        focusPolicy: Qt.NoFocus
        Accessible.role: Accessible.Button
        Accessible.name: root.light.name
        Accessible.description: root.measuring ? "Measuring" : root.measured ? "Measured" : ""
        onClicked: root.choose()
        Accessible.onPressAction: if (button.enabled) root.choose()

        background: Item {}
        contentItem: Item {
            Rectangle {
                anchors.fill: parent
                radius: width / 2
                color: root.discColour
            }
            Rectangle {
                objectName: "discBorder"
                anchors.fill: parent
                radius: width / 2
                color: "transparent"
                border.color: Qt.rgba(1, 1, 1, 0.9)
                border.width: root.measuring || root.isHovered ? 3 : 2
            }
            LooksFixtureIcon {
                objectName: "discIcon"
                anchors.centerIn: parent
                icon: root.icon
                swatch: LooksDiscs.swatch(root.light.colour)
            }
        }
    }

    Rectangle {
        objectName: "discCheck"
        visible: root.measured
        x: root.width - width + 2
        y: root.height - height + 2
        width: 14
        height: 14
        radius: 7
        color: "#34C759"
        Accessible.ignored: true

        SymbolIcon {
            anchors.centerIn: parent
            width: 8
            height: 8
            name: "checkmark"
            bold: true
            color: "black"
        }
    }

    Rectangle {
        id: label
        objectName: "discLabel"
        visible: root.disc.queued || root.isHovered
        z: 1
        // 3 points clear of the disc on the chosen side.
        x: root.labelOnLeft ? root.width - 37 - width : 37
        anchors.verticalCenter: parent.verticalCenter
        width: name.implicitWidth + 10
        height: name.implicitHeight + 4
        radius: height / 2
        color: Qt.rgba(0, 0, 0, 0.65)
        Accessible.ignored: true

        Label {
            id: name
            anchors.centerIn: parent
            text: root.light.name
            color: "white"
            font.pixelSize: 10
            font.bold: true
            elide: Text.ElideNone
            maximumLineCount: 1
        }
    }
}
