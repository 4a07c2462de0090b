// The editor of one face region, shown in the Looks picture's popover: its intensity, its tone
// and, where the region allows it, a custom colour that stays here until "Apply colour". What
// it shows comes back in the snapshot; a word goes out only while this panel's editor is open.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    required property LightingStore store
    required property string editorID
    required property int index
    // The sliders' exact-value entry; the flyout model's when given, else one over the app's
    // engine binder.
    property ValueEntry entry: null
    readonly property ValueEntry sliderEntry: root.entry !== null ? root.entry : LooksEditing.entry

    // The custom colour group is open; its hue and saturation are the panel's own.
    property bool showsColour: false
    property real hue: 210
    property real saturation: 100

    readonly property var regions: root.store.state.regions
    readonly property bool hasHeading: root.index >= 0 && root.index < root.regions.length
    readonly property bool showsSaturation: root.store.state.canSetRegionSaturation === true
    readonly property real appliedSaturation: root.showsSaturation ? root.saturation : 100

    function send(word, text, number) {
        LooksEditing.send(root.store, root.editorID, word, text, number)
    }

    // Each opening of the group starts from the region's colour as the engine has it.
    onShowsColourChanged: {
        if (!root.showsColour)
            return
        const s = root.store.state
        root.hue = s.selectedRegionHue !== undefined ? s.selectedRegionHue : 210
        root.saturation = s.selectedRegionSaturation !== undefined ? s.selectedRegionSaturation
                                                                   : 100
    }

    objectName: "looksRegionMixer"
    width: 304 + leftPadding + rightPadding
    padding: 16
    spacing: 12
    enabled: {
        void root.store.state
        return LooksEditing.regionEditable(root.store, root.index)
    }

    FlyoutPalette {
        id: flyoutPalette
    }

    // A heading for assistive technology too, which a Label would read as plain text.
    Text {
        objectName: "regionHeading"
        visible: root.hasHeading
        width: 304
        text: root.hasHeading ? root.regions[root.index].name : ""
        color: palette.windowText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Rectangle {
        width: 304
        height: 1
        color: palette.mid
    }

    LabelledSlider {
        objectName: "Intensity"
        width: 304
        entry: root.sliderEntry
        title: "Intensity"
        value: root.store.state.selectedRegionIntensity
        from: 0
        to: 100
        unit: "percent"
        showsRange: false
        onValueWritten: (v) => root.send("regionIntensity", String(root.index), v)
    }

    Row {
        objectName: "toneRow"
        visible: root.store.state.canSetRegionTone
        width: 304
        spacing: 12
        Label {
            id: toneTitle
            anchors.verticalCenter: parent.verticalCenter
            text: "Tone"
            Accessible.ignored: true
        }
        RegionTonePicker {
            anchors.verticalCenter: parent.verticalCenter
            width: 304 - toneTitle.width - 12
            selection: root.store.state.selectedRegionTone !== undefined
                       ? root.store.state.selectedRegionTone : ""
            showsNeutral: root.store.state.canSetRegionNeutralTone !== false
            onChoose: (tone) => root.send("regionTone", tone, root.index)
        }
    }

    Column {
        objectName: "colourGroup"
        visible: root.store.state.canSetRegionColour === true
        width: 304
        spacing: 0

        AbstractButton {
            id: disclosure
            objectName: "colourDisclosure"
            width: 304
            height: Math.max(22, implicitContentHeight)
            text: "Custom colour"
            checkable: true
            checked: root.showsColour
            onToggled: root.showsColour = disclosure.checked
            Accessible.onPressAction: if (disclosure.enabled) { disclosure.toggle(); disclosure.toggled() }
            Accessible.role: Accessible.Button
            Accessible.name: disclosure.text
            contentItem: Row {
                spacing: 4
                SymbolIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: "chevron.right"
                    color: palette.windowText
                    rotation: root.showsColour ? 90 : 0
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: disclosure.text
                    Accessible.ignored: true
                }
            }
        }

        Column {
            objectName: "colourContent"
            visible: root.showsColour
            width: 304
            topPadding: 6
            spacing: 8

            LabelledSlider {
                objectName: "Hue"
                width: 304
                entry: root.sliderEntry
                title: "Hue"
                value: root.hue
                from: 0
                to: 360
                unit: "degrees"
                ramp: flyoutPalette.hueRamp
                showsRange: false
                onValueWritten: (v) => root.hue = v
            }
            LabelledSlider {
                objectName: "Saturation"
                visible: root.showsSaturation
                width: 304
                entry: root.sliderEntry
                title: "Saturation"
                value: root.saturation
                from: 0
                to: 100
                unit: "percent"
                ramp: ["white", Qt.hsva(root.hue / 360, 1, 1, 1)]
                showsRange: false
                onValueWritten: (v) => root.saturation = v
            }
            Item {
                width: 304
                height: Math.max(16, apply.implicitHeight)
                Rectangle {
                    objectName: "colourSwatch"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 16
                    height: 16
                    radius: 8
                    color: Qt.hsva(root.hue / 360, root.appliedSaturation / 100, 1, 1)
                    border.width: 1
                    border.color: Qt.rgba(palette.windowText.r, palette.windowText.g,
                                          palette.windowText.b, 0.35)
                    Accessible.ignored: true
                }
                Button {
                    id: apply
                    objectName: "applyColour"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Apply colour"
                    onClicked: root.send("regionColour",
                                         LooksEditing.regionColourArgument(root.index,
                                                                           root.appliedSaturation),
                                         root.hue)
                }
            }
        }
    }
}
