// The editor of one light, shown in the Looks picture's popover: its icon, name and tone, and
// while it is on its sliders. Nothing writes the light: every change goes to the engine as a
// Looks word with the light's id, and only while this panel's editor is still the open one.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores
import Lumora.Flyout

Column {
    id: root

    required property LightingStore store
    required property string editorID
    // The light store's light with the editor's id; null when it left the list.
    required property NativeLight light
    // The sliders' exact-value entry; the flyout model's when given, else one over the app's
    // engine binder.
    property ValueEntry entry: null
    readonly property ValueEntry sliderEntry: root.entry !== null ? root.entry : LooksEditing.entry
    // The room the popover has in the window; the sliders scroll sooner when it is short.
    property real maximumHeight: Infinity

    readonly property bool lightOn: root.light !== null && root.light.isOn

    function send(word, number) {
        if (root.light !== null)
            LooksEditing.send(root.store, root.editorID, word, root.light.id, number)
    }

    // The tone control's choice: null is "Off", "" the plain "On" of a light without tones.
    function choose(toneId) {
        if (toneId === null || toneId === undefined)
            root.send("editPower", 0)
        else if (toneId === "")
            root.send("editPower", 1)
        else
            root.send("editTone/" + toneId, 0)
    }

    objectName: "looksLightEditor"
    visible: root.light !== null
    width: 304 + leftPadding + rightPadding
    padding: 16
    spacing: 12
    enabled: root.store.state.canAdjustSliders

    Item {
        id: header
        width: 304
        height: Math.max(24, name.implicitHeight, tone.implicitHeight)

        LightTypeIcon {
            id: icon
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            icon: root.light !== null ? root.light.icon : 0
            swatchARGB: root.light !== null ? root.light.swatchARGB : 0
            Accessible.ignored: true
        }
        Label {
            id: name
            objectName: "editorLightName"
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, header.width - icon.width - tone.width - 16)
            text: root.light !== null ? root.light.name : ""
            font.pixelSize: 13
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Loader {
            id: tone
            objectName: "editorTone"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            active: root.light !== null
            sourceComponent: ToneSegmentedControl {
                light: root.light
                choosesForItself: true
                onChosen: (toneId) => root.choose(toneId)
            }
        }
    }

    Rectangle {
        objectName: "editorDivider"
        visible: root.lightOn
        width: 304
        height: 1
        color: palette.mid
    }

    LooksEditorScroll {
        id: scroll
        objectName: "editorScroll"
        visible: root.lightOn
        width: 304
        // What the header, the divider and the padding leave of the popover's room.
        maxHeight: Math.max(0, Math.min(360, root.maximumHeight - root.topPadding
                                             - root.bottomPadding - header.height - 1
                                             - 2 * root.spacing))
        content: root.lightOn ? sliders : null
    }

    Component {
        id: sliders
        LightControls {
            objectName: "editorSliders"
            light: root.light
            entry: root.sliderEntry
            compact: true
            sendsEdits: true
            showsWhileOff: false
            onEdit: (key, value) => root.send(key, value)
        }
    }
}
