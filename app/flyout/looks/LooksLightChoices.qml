// The lights step's list: "All lights", then a row per light of the snapshot with its box and,
// for a chosen light the app controls, its tone and sliders. Busy disables the whole list.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    required property LightingStore store
    required property FlyoutModel flyout
    readonly property bool icons: root.flyout.iconsShown === true
    // The most height the list may take, the all-lights switch included.
    property real room: 300

    enabled: !root.store.state.isBusy
    spacing: 0

    Item {
        width: root.width
        height: Math.max(34, allLights.implicitHeight)
        LooksAllLights {
            id: allLights
            objectName: "allLights"
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            included: root.store.state.allLightsIncluded
            onChoose: LooksViews.chooseAll(root.store)
        }
    }

    ScrollView {
        id: scroll
        width: root.width
        implicitHeight: Math.min(rows.implicitHeight, Math.max(60, root.room - 34))
        contentWidth: availableWidth

        Column {
            id: rows
            width: scroll.availableWidth

            Repeater {
                model: root.store.state.lights

                Column {
                    id: choice
                    required property lightingLight modelData
                    readonly property NativeLight light: root.flyout.lightsGeneration >= 0
                        ? root.flyout.lightFor(choice.modelData.id) as NativeLight : null
                    readonly property bool adjustable: choice.modelData.included
                        && choice.modelData.canControl && choice.light !== null
                    objectName: "lightChoice-" + choice.modelData.id
                    width: rows.width

                    Rectangle {
                        width: rows.width
                        height: 1
                        color: palette.mid
                    }
                    Item {
                        width: 1
                        height: 6
                    }
                    Item {
                        x: 10
                        width: rows.width - 20
                        height: Math.max(32, names.implicitHeight)

                        CheckBox {
                            id: box
                            objectName: "include"
                            width: 16
                            anchors.verticalCenter: parent.verticalCenter
                            checked: choice.modelData.included
                            enabled: choice.modelData.canControl && choice.light !== null
                            Accessible.name: choice.modelData.name
                            onToggled: {
                                const on = box.checked
                                box.checked = Qt.binding(() => choice.modelData.included)
                                root.store.sendWord("chooseLight", choice.modelData.id, on ? 1 : 0)
                            }
                        }
                        LightRowIcon {
                            id: icon
                            objectName: "choiceIcon"
                            visible: choice.light !== null && root.icons
                            x: 26
                            width: visible ? 32 : 0
                            height: 32
                            anchors.verticalCenter: parent.verticalCenter
                            light: choice.light
                            showsAvailability: false
                        }
                        Column {
                            id: names
                            x: icon.visible ? 68 : 26
                            width: tone.visible ? tone.x - x - 8 : parent.width - x
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 1
                            Label {
                                objectName: "choiceName"
                                width: parent.width
                                text: choice.modelData.name
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "choiceMark"
                                visible: choice.modelData.mark !== ""
                                text: choice.modelData.mark
                                font.pixelSize: 11
                                color: palette.placeholderText
                            }
                        }
                        Loader {
                            id: tone
                            objectName: "choiceTone"
                            active: choice.adjustable
                            visible: active
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            height: 28
                            sourceComponent: ToneSegmentedControl {
                                height: 28
                                light: choice.light
                            }
                        }
                    }
                    Loader {
                        objectName: "choiceSliders"
                        active: choice.adjustable
                        visible: active
                        x: 10
                        width: rows.width - 20
                        sourceComponent: LooksLightSliders {
                            width: rows.width - 20
                            light: choice.light
                            entry: root.flyout.entry as ValueEntry
                            nameIndent: root.icons ? 68 : 26
                        }
                    }
                    Item {
                        width: 1
                        height: 6
                    }
                }
            }
        }
    }
}
