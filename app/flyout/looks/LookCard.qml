// One ready-made look: its picture and name; the whole card, or either half of a look with a key
// side, applies it. Selected, applying and unavailable show on the card.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Flyout

Item {
    id: root

    property var card: ({})
    signal choose(int side)

    readonly property bool available: root.card.isAvailable === true
    readonly property bool applying: root.card.isApplying === true
    readonly property bool selected: root.card.isSelected === true
    readonly property bool twoSided: root.card.hasKeySide === true && root.available
                                     && !root.applying
    readonly property string name: root.card.name !== undefined ? root.card.name : ""

    objectName: "lookCard-" + (root.card.id !== undefined ? root.card.id : "")
    width: 112
    height: 63

    LookArtwork {
        objectName: "artwork"
        anchors.fill: parent
        lookId: root.card.id !== undefined ? root.card.id : ""
        name: root.name
        mirrored: root.card.keySide === "Right"
        showsLabelGradient: true
        opacity: root.available && !root.applying ? 1 : 0.55
        Accessible.ignored: true
    }

    Button {
        id: whole
        objectName: "lookButton"
        visible: !root.twoSided
        anchors.fill: parent
        flat: true
        background: Item {}
        enabled: root.applying || root.available
        Accessible.name: root.applying ? "Stop applying " + root.name : root.name
        Accessible.description: root.applying ? "Applying" : root.selected ? "Selected" : ""
        ToolTip.text: "Stop applying " + root.name
        ToolTip.visible: root.applying && whole.hovered
        onClicked: root.choose(0)
    }

    Row {
        objectName: "halves"
        visible: root.twoSided
        anchors.fill: parent
        spacing: 0
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true

        Repeater {
            model: [
                { side: 1, from: "left", available: root.card.isRightAvailable === true,
                  chosen: root.selected && root.card.keySide === "Right" },
                { side: -1, from: "right", available: root.card.isLeftAvailable === true,
                  chosen: root.selected && root.card.keySide === "Left" }
            ]
            Row {
                id: halfRow
                required property var modelData
                required property int index
                Rectangle {
                    visible: halfRow.index === 1
                    width: 1
                    height: root.height
                    color: Qt.rgba(1, 1, 1, 0.4)
                    Accessible.ignored: true
                }
                Button {
                    id: half
                    objectName: halfRow.index === 0 ? "leftHalf" : "rightHalf"
                    width: (root.width - 1) / 2
                    height: root.height
                    enabled: halfRow.modelData.available
                    readonly property real fill: !halfRow.modelData.available ? 0.6
                        : root.selected && !halfRow.modelData.chosen ? 0.3 : 0.001
                    // Dimmed inside the card's rounded corners on its outer side.
                    background: RoundedPicture {
                        fill: "black"
                        opacity: half.fill
                        radius: 8
                        roundCorners: halfRow.index === 0
                                      ? (1 << Qt.TopLeftCorner) | (1 << Qt.BottomLeftCorner)
                                      : (1 << Qt.TopRightCorner) | (1 << Qt.BottomRightCorner)
                    }
                    Accessible.name: root.name + ", lit from the " + halfRow.modelData.from
                    Accessible.description: halfRow.modelData.chosen ? "Selected" : ""
                    ToolTip.text: Accessible.name
                    ToolTip.visible: half.hovered
                    onClicked: root.choose(halfRow.modelData.side)
                }
            }
        }
    }

    BusyIndicator {
        visible: root.applying
        running: visible
        anchors.centerIn: parent
        width: 20
        height: 20
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "cardBorder"
        anchors.fill: parent
        radius: 8
        color: "transparent"
        border.width: root.selected ? 2 : 1
        border.color: root.selected ? palette.highlight : palette.mid
    }

    Button {
        id: info
        objectName: "unavailableInfo"
        visible: !root.available
        x: root.width - 26 - 1
        y: 1
        width: 26
        height: 26
        flat: true
        background: Item {}
        contentItem: Item {
            Rectangle {
                anchors.centerIn: parent
                width: 20
                height: 20
                radius: 10
                color: Qt.rgba(0, 0, 0, 0.75)
                SymbolIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    name: "info.circle"
                    color: "white"
                }
            }
        }
        Accessible.name: "Why " + root.name + " is unavailable"
        ToolTip.text: "Why this look is unavailable"
        ToolTip.visible: info.hovered
        onClicked: reason.visible ? reason.close() : reason.open()

        Popup {
            id: reason
            objectName: "unavailableReason"
            y: info.height
            padding: 12
            // A press on the button itself toggles rather than closing and reopening.
            closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
            contentItem: Label {
                text: root.card.reason !== undefined ? root.card.reason : ""
                wrapMode: Text.Wrap
                width: Math.min(implicitWidth, 240)
            }
        }
    }
}
