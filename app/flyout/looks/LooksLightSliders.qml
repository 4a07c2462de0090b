// A chosen light's sliders under its row, while the light is on.
import QtQuick
import Lumora.Controls
import Lumora.Stores

Item {
    id: root

    required property NativeLight light
    required property ValueEntry entry
    property real nameIndent: 26

    implicitHeight: root.light !== null && root.light.isOn ? controls.implicitHeight + 8 : 0
    visible: implicitHeight > 0

    LightControls {
        id: controls
        objectName: "lightSliders"
        x: root.nameIndent
        y: 4
        width: root.width - root.nameIndent
        light: root.light
        entry: root.entry
        showsWhileOff: false
    }
}
