// The global hot key's field: shows the shortcut, records a new one when clicked. While it
// records, every key goes to the recorder; the field leaving its window (another pane, the window
// closing) ends recording, the window merely losing the keyboard does not.
import QtQuick
import QtQuick.Controls
import Lumora.Settings

Rectangle {
    id: field

    required property HotKeyRecorder recorder
    property color accent: palette.highlight

    objectName: "hotkeyField"
    implicitWidth: Math.max(80, label.implicitWidth + 20)
    implicitHeight: label.implicitHeight + 12
    radius: 8
    color: "transparent"
    border.width: field.recorder.recording ? 2 : 0.5
    border.color: field.recorder.recording
                  ? field.accent
                  : Qt.rgba(palette.windowText.r, palette.windowText.g, palette.windowText.b, 0.2)
    activeFocusOnTab: true
    focus: field.recorder.recording

    Accessible.role: Accessible.Button
    Accessible.name: "Global hotkey"
    // Qt Quick has neither value nor help text: both go in the description.
    Accessible.description: field.recorder.accessibleDescription
    Accessible.onPressAction: field.flip()

    function flip() {
        field.recorder.toggleRecording()
        if (field.recorder.recording) field.forceActiveFocus()
    }

    // While recording, keys that shortcuts or the app's commands would take come here too.
    Keys.onShortcutOverride: (event) => { event.accepted = field.recorder.recording }
    Keys.onPressed: function(event) {
        if (field.recorder.recording) {
            field.recorder.keyPressed(event.key, event.modifiers, event.text)
            event.accepted = true
        }
    }
    Component.onDestruction: {
        if (field.recorder.recording) field.recorder.recording = false
    }

    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        text: field.recorder.displayText
        Accessible.ignored: true
    }
    MouseArea {
        anchors.fill: parent
        onClicked: field.flip()
    }
}
