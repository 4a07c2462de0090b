// A folder's header row in the light list: the chevron, the group's name and member count (a
// click folds it open or closed), "Rename…" and "Ungroup" in its context menu with a rename
// dialog kept inside the flyout, and, for a group that can be driven as one light, its tone
// control in the row and its sliders in a drawer below. It calls nothing itself: every action
// leaves through its signals or the group light.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores

Item {
    id: root

    property string name
    property int memberCount: 0
    property bool collapsed: false
    // "head" with members below, "whole" standing alone.
    property string segment: "head"
    property bool isDropTarget: false
    // The group's own light; none leaves out the group controls and the drawer.
    property NativeLight light: null
    property ValueEntry entry: null
    // Drawn as a closed card by itself (the drag image of a group).
    property bool folded: false
    property bool holdsDrawer: false
    // The sliders line up with the name column of light rows when icons are drawn.
    property bool iconsShown: false

    // The effect catalogue (EffectStore); the effects button plays on the group's lights.
    property EffectStore effects: null
    signal effectsRequested(Item anchor)
    signal toggleCollapse()
    signal rename(string name)
    signal ungroup()

    readonly property string countText: root.memberCount === 1 ? "1 light"
                                                               : root.memberCount + " lights"
    readonly property string chevronSymbol: root.collapsed || root.folded ? "chevron.right"
                                                                          : "chevron.down"

    implicitWidth: 434
    implicitHeight: column.implicitHeight + 16

    CardBackplate {
        anchors.fill: parent
        segment: root.segment
        isDropTarget: root.isDropTarget
    }

    Column {
        id: column
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 0

        Item {
            id: headerLine
            width: parent.width
            height: Math.max(32, tone.height)

            MouseArea {
                id: clickArea
                objectName: "clickArea"
                anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
                anchors.right: effectsButton.visible ? effectsButton.left
                             : root.light !== null ? tone.left : parent.right
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onClicked: (mouse) => {
                    if (mouse.button === Qt.RightButton)
                        menu.popup()
                    else
                        root.toggleCollapse()
                }
                Accessible.role: Accessible.Button
                Accessible.name: root.name + ", " + root.countText
                Accessible.description: root.collapsed ? "Shows the lights in this group"
                                                       : "Hides the lights in this group"
                Accessible.onPressAction: root.toggleCollapse()

                SymbolIcon {
                    id: chevron
                    objectName: "chevron"
                    property string symbol: root.chevronSymbol
                    // 9 px in a 32 px column.
                    x: 11.5
                    anchors.verticalCenter: parent.verticalCenter
                    width: 9
                    height: 9
                    name: symbol
                    bold: true
                    color: palette.windowText
                    Accessible.ignored: true
                }
                Column {
                    x: 42
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 20
                    Text {
                        objectName: "name"
                        width: parent.width
                        text: root.name
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 13
                        color: palette.windowText
                    }
                    Text {
                        objectName: "count"
                        text: root.countText
                        font.pixelSize: 11
                        color: palette.placeholderText
                    }
                }
            }

            ToolButton {
                id: effectsButton
                objectName: "effects"
                visible: root.light !== null && root.effects !== null && root.effects.available
                anchors.right: tone.visible ? tone.left : parent.right
                anchors.rightMargin: tone.visible ? 4 : 0
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? 32 : 0
                height: 24
                // A waveform: the effects the group's lights can play.
                contentItem: Item {
                    SymbolIcon {
                        objectName: "waveform"
                        anchors.centerIn: parent
                        width: 13
                        height: 13
                        name: "waveform"
                        color: effectsButton.enabled ? palette.buttonText : palette.mid
                    }
                }
                ToolTip.text: "Effects"
                ToolTip.visible: hovered
                Accessible.role: Accessible.Button
                Accessible.name: "Effects"
                onClicked: root.effectsRequested(effectsButton)
                Accessible.onPressAction: root.effectsRequested(effectsButton)
            }

            ToneSegmentedControl {
                id: tone
                objectName: "groupTone"
                visible: root.light !== null
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: visible ? 28 : 0
                light: root.light
            }
        }

        SliderDrawer {
            id: drawer
            objectName: "drawer"
            visible: root.light !== null && !root.folded
            width: parent.width
            open: root.light !== null && root.light.isOn
            held: root.holdsDrawer

            Column {
                width: drawer.width
                topPadding: 10
                bottomPadding: 2
                CardHeaderRule {
                    objectName: "headerRule"
                    width: parent.width
                    iconsShown: root.iconsShown
                }
                Loader {
                    active: root.light !== null && root.entry !== null
                    x: root.iconsShown ? 42 : 0
                    width: parent.width - x
                    sourceComponent: LightControls {
                        width: parent ? parent.width : 300
                        light: root.light
                        entry: root.entry
                        showsWhileOff: true
                    }
                }
            }
        }
    }

    Menu {
        id: menu
        objectName: "menu"
        MenuItem {
            text: "Rename\u2026"
            onTriggered: {
                nameField.text = root.name
                renameDialog.open()
            }
        }
        MenuItem {
            text: "Ungroup"
            onTriggered: root.ungroup()
        }
    }

    // Inside the flyout, so the focus does not leave it.
    Dialog {
        id: renameDialog
        objectName: "renameDialog"
        title: "Rename group"
        modal: true
        anchors.centerIn: Overlay.overlay
        standardButtons: Dialog.NoButton
        contentItem: TextField {
            id: nameField
            objectName: "nameField"
            placeholderText: "Name"
            implicitWidth: 220
        }
        footer: DialogButtonBox {
            Button {
                objectName: "save"
                text: "Save"
                // Qt 6.4 does not describe the attached enum to qmllint.
                // qmllint disable type
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                // qmllint enable type
                // Qt 6.4's buttons do not answer an accessibility Press by themselves.
                Accessible.onPressAction: renameDialog.accept()
            }
            Button {
                objectName: "cancel"
                text: "Cancel"
                // qmllint disable type
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
                // qmllint enable type
                Accessible.onPressAction: renameDialog.reject()
            }
        }
        // The name goes out exactly as typed, empty or not.
        onAccepted: root.rename(nameField.text)
    }
}
