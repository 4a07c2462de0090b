// A light's effects, in a popup inside the flyout (so the focus stays in the flyout's window):
// one cell per engine effect with a swatch that pulses like the effect, and for lights that
// show colour the colour the effect plays in: the light's own settings, a preset, or any colour.
import QtQuick
import Lumora.Controls
import QtQuick.Controls
import QtQuick.Dialogs
import Lumora.Stores

Popup {
    id: root

    // The effect catalogue (EffectStore); the light is set by openFor.
    property EffectStore store: null
    property NativeLight light: null
    // The chosen colour: {name, argb, isCustom}, or null for the light's own settings.
    property var colour: null

    readonly property bool canPlay: root.light !== null && root.store !== null
                                    && root.store.canPlay(root.light)
    readonly property bool showsColour: root.canPlay && root.store.canShowColour(root.light)
    readonly property bool runsDown: root.light !== null && root.store !== null
                                     && root.store.runsDownward(root.light)
    readonly property color accent: palette.highlight
    readonly property color quiet: palette.placeholderText

    function argbColour(v) {
        return Qt.rgba(((v >>> 16) & 255) / 255, ((v >>> 8) & 255) / 255, (v & 255) / 255,
                       ((v >>> 24) & 255) / 255)
    }
    function colourArgb(c) {
        return ((255 << 24) | (Math.round(c.r * 255) << 16) | (Math.round(c.g * 255) << 8)
                | Math.round(c.b * 255)) >>> 0
    }
    function isLight(c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b > 0.6 }
    // Opens under `anchor` (an item of the flyout), for `light`, with no colour chosen.
    function openFor(light, anchor) {
        root.light = light
        root.colour = null
        const at = anchor.mapToItem(root.parent, anchor.width / 2, anchor.height)
        root.x = Math.max(8, Math.min(at.x - root.width / 2, root.parent.width - root.width - 8))
        root.y = at.y + 4
        root.open()
    }

    objectName: "effectPicker"
    width: 320
    padding: 0
    modal: false
    focus: true
    // Presses in the colour dialog (drawn in the same window) do not close the picker.
    closePolicy: colourDialog.visible ? Popup.CloseOnEscape
                                      : Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: { colourDialog.close(); root.light = null }

    contentItem: Column {
        width: 320
        spacing: 0

        PopoverHeader {
            objectName: "effectsTitle"
            x: 20
            width: 280
            title: root.light ? "Effects for " + root.light.name : ""
            maximumLineCount: 1
            elide: Text.ElideRight
        }

        Column {
            x: 20
            width: 280
            spacing: 20
            bottomPadding: 20

            Label {
                objectName: "noEffects"
                visible: !root.canPlay
                width: 280
                text: root.light ? root.light.name + " doesn't support effects in Lumora." : ""
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: root.quiet
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                objectName: "effectList"
                visible: root.canPlay
                width: 280
                height: effectColumn.implicitHeight
                radius: 12
                color: palette.base

                Column {
                    id: effectColumn
                    width: parent.width
                    Repeater {
                        model: root.store ? root.store.effects : []
                        delegate: AbstractButton {
                            id: cell
                            required property var modelData
                            required property int index
                            readonly property bool last: index === (root.store.effects.length - 1)
                            objectName: "effect-" + modelData.id
                            width: 280
                            height: 40
                            leftPadding: 8
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.name
                            onClicked: play()
                            Accessible.onPressAction: play()
                            function play() {
                                root.store.play(root.light, modelData.id,
                                                root.colour ? root.colour.argb : 0)
                            }
                            contentItem: Row {
                                spacing: 10
                                EffectPreview {
                                    objectName: "preview"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 60
                                    height: 24
                                    store: root.store
                                    index: cell.index
                                    duration: cell.modelData.duration
                                    mirrored: root.runsDown
                                    isDark: root.light ? !root.light.isOn : true
                                    tint: root.colour ? root.argbColour(root.colour.argb)
                                                      : root.accent
                                }
                                Item {
                                    width: 280 - 8 - 60 - 10
                                    height: 40
                                    Label {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: cell.modelData.name
                                        font.pixelSize: 13
                                        color: palette.windowText
                                        Accessible.ignored: true
                                    }
                                    Rectangle {
                                        objectName: "rule"
                                        visible: !cell.last
                                        anchors.bottom: parent.bottom
                                        width: parent.width
                                        height: 1
                                        color: palette.mid
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Column {
                objectName: "colourSection"
                visible: root.showsColour
                width: 280
                spacing: 10

                Label {
                    text: "Colour"
                    font.pixelSize: 11
                    font.bold: true
                    color: root.quiet
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Row {
                    spacing: 8
                    Repeater {
                        // The neutral swatch, the presets, then the custom colour.
                        model: [null, ...(root.store ? root.store.swatches : []), "custom"]
                        delegate: AbstractButton {
                            id: swatch
                            required property var modelData
                            readonly property bool neutral: modelData === null
                            readonly property bool custom: modelData === "custom"
                            readonly property bool selected: neutral ? root.colour === null
                                : custom ? (root.colour !== null && root.colour.isCustom)
                                : (root.colour !== null && !root.colour.isCustom
                                   && root.colour.name === modelData.name)
                            readonly property color fill: {
                                if (custom) return "transparent"
                                if (!neutral) return root.argbColour(modelData.argb)
                                const own = root.light ? root.light.swatchARGB : 0
                                return root.argbColour(own !== 0 ? own : root.store ? root.store.unlitColour() : 0)
                            }
                            readonly property string label: neutral ? "Same as light settings"
                                : custom ? "Custom colour" : modelData.name
                            objectName: "swatch-" + (neutral ? "same" : custom ? "custom"
                                                                               : modelData.name)
                            width: 24
                            height: 24
                            checkable: false
                            ToolTip.text: neutral ? "Same as light" : label
                            ToolTip.visible: hovered
                            Accessible.role: Accessible.Button
                            Accessible.name: label
                            Accessible.checkable: true
                            Accessible.checked: selected
                            onClicked: choose()
                            Accessible.onPressAction: choose()
                            function choose() {
                                if (neutral) {
                                    root.colour = null
                                } else if (custom) {
                                    // A child of the flyout's window, so choosing a colour
                                    // does not close the flyout.
                                    colourDialog.parentWindow = root.contentItem.Window.window
                                    colourDialog.selectedColor = root.colour
                                        ? root.argbColour(root.colour.argb) : "white"
                                    colourDialog.open()
                                } else {
                                    root.colour = { name: modelData.name, argb: modelData.argb,
                                                    isCustom: false }
                                }
                            }
                            background: Rectangle {
                                radius: 12
                                color: swatch.fill
                                gradient: swatch.custom ? rainbow : null
                                Gradient {
                                    id: rainbow
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: Qt.rgba(1, 56 / 255, 60 / 255, 1) }
                                    GradientStop { position: 0.2; color: Qt.rgba(1, 204 / 255, 0, 1) }
                                    GradientStop { position: 0.4; color: Qt.rgba(52 / 255, 199 / 255, 89 / 255, 1) }
                                    GradientStop { position: 0.6; color: Qt.rgba(0, 170 / 255, 232 / 255, 1) }
                                    GradientStop { position: 0.8; color: Qt.rgba(1, 39 / 255, 165 / 255, 1) }
                                    GradientStop { position: 1; color: Qt.rgba(1, 56 / 255, 60 / 255, 1) }
                                }
                            }
                            contentItem: Text {
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                visible: swatch.selected || swatch.custom
                                text: swatch.selected ? "\u2713" : "\u270E"
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: swatch.custom || !root.isLight(swatch.fill) ? "white" : "black"
                                Accessible.ignored: true
                            }
                        }
                    }
                }
                Label {
                    objectName: "colourName"
                    text: root.colour ? root.colour.name : "Same as light settings"
                    font.pixelSize: 11
                    color: root.quiet
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    ColorDialog {
        id: colourDialog
        objectName: "colourDialog"
        // qmllint disable type
        options: ColorDialog.NoButtons
        // qmllint enable type
        onSelectedColorChanged: {
            if (!visible) return
            root.colour = { name: "Custom colour", argb: root.colourArgb(selectedColor),
                            isCustom: true }
        }
    }
}
