// The face region dots: one small dot per region at its place on the face, shown when asked or
// while the pointer or the keyboard focus is on it, the emphasised region ringed. A click
// selects the region; the layer asks for the region hint just below its lowest dot.
import QtQuick
import QtQuick.Controls
import Lumora.Stores
import Lumora.Flyout

Item {
    id: root

    // Times the grace after the pointer leaves a dot.
    required property LightingStore store
    // The snapshot's regions; a region's place in the list is its number.
    property var regions: []
    // Region number (text) -> {x, y, diameter}, in this item's coordinates.
    property var points: ({})
    property int selectedRegion: -1
    property bool showsAllDots: false
    property bool hintPending: false
    property bool reduceMotion: false

    signal showHint(point anchor)
    signal select(int region)

    readonly property int emphasised: hover.hoveredRegion >= 0 ? hover.hoveredRegion
                                      : hover.focusedRegion >= 0 ? hover.focusedRegion
                                      : root.selectedRegion
    // The hint's point below the lowest dot while a hint waits; undefined otherwise.
    readonly property var hintAt: root.hintPending ? hover.hintAnchor(root.points,
                                                                      Qt.size(width, height))
                                                   : undefined
    readonly property bool asksHint: root.hintAt !== undefined

    // A turn later: the request changes what the layer is given.
    function askHint() {
        if (root.asksHint) root.showHint(root.hintAt)
    }
    // qmllint disable type
    onAsksHintChanged: if (root.asksHint) Qt.callLater(root.askHint)
    Component.onCompleted: if (root.asksHint) Qt.callLater(root.askHint)
    // qmllint enable type

    LooksRegionHover {
        id: hover
        store: root.store
    }

    Repeater {
        model: root.regions

        Item {
            id: slot
            required property var modelData
            required property int index
            readonly property var point: root.points[String(slot.index)]
            readonly property bool hasPoint: slot.point !== undefined
            readonly property bool shown: root.showsAllDots || hover.hoveredRegion === slot.index
                                          || hover.focusedRegion === slot.index
            readonly property bool emphasised: root.emphasised === slot.index

            visible: slot.hasPoint
            onHasPointChanged: if (!slot.hasPoint) hover.gone(slot.index)
            Component.onDestruction: hover.gone(slot.index)

            Rectangle {
                objectName: "regionRing-" + slot.index
                visible: slot.hasPoint && slot.shown && slot.emphasised
                width: slot.hasPoint ? slot.point.diameter : 0
                height: width
                radius: width / 2
                x: slot.hasPoint ? slot.point.x - width / 2 : 0
                y: slot.hasPoint ? slot.point.y - height / 2 : 0
                color: Qt.rgba(1, 1, 1, 0.15)
                border.color: "white"
                border.width: 1.25
                antialiasing: true
                Accessible.ignored: true
            }

            AbstractButton {
                id: dot
                objectName: "regionDot-" + slot.index
                width: 30
                height: 30
                x: slot.hasPoint ? slot.point.x - 15 : 0
                y: slot.hasPoint ? slot.point.y - 15 : 0
                enabled: slot.hasPoint
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                Accessible.name: slot.modelData.name
                ToolTip.visible: dot.hovered
                ToolTip.text: slot.modelData.name
                ToolTip.delay: 500
                onClicked: root.select(slot.index)
                Accessible.onPressAction: if (dot.enabled) root.select(slot.index)
                onHoveredChanged: dot.hovered ? hover.enter(slot.index) : hover.leave(slot.index)
                onActiveFocusChanged: {
                    if (dot.activeFocus)
                        hover.focusedRegion = slot.index
                    else if (hover.focusedRegion === slot.index)
                        hover.focusedRegion = -1
                }

                background: null
                contentItem: Item {
                    Rectangle {
                        id: face
                        objectName: "regionDotFace-" + slot.index
                        anchors.centerIn: parent
                        width: 14
                        height: 14
                        radius: 7
                        color: Qt.rgba(0, 0, 0, 0.86)
                        antialiasing: true
                        opacity: 0

                        // Fading out eases; showing is at once.
                        NumberAnimation {
                            id: fade
                            target: face
                            property: "opacity"
                            to: 0
                            duration: 250
                            easing.type: Easing.OutQuad
                        }
                        function follow() {
                            fade.stop()
                            if (slot.shown || root.reduceMotion)
                                face.opacity = slot.shown ? 1 : 0
                            else
                                fade.start()
                        }
                        Connections {
                            target: slot
                            function onShownChanged() { face.follow() }
                        }
                        Component.onCompleted: face.follow()

                        Rectangle {
                            anchors.centerIn: parent
                            width: 10
                            height: 10
                            radius: 5
                            color: slot.emphasised ? "white" : "transparent"
                            border.color: "white"
                            border.width: 1.5
                            antialiasing: true
                        }
                    }
                }
            }
        }
    }
}
