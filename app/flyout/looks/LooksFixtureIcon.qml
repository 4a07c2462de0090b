// A light disc's glyph: the light type's icon art when the app has a picture for it, else a
// light bulb on a dark circle. 20 x 20, hidden from accessibility.
import QtQuick
import Lumora.Controls
import Lumora.Flyout

Item {
    id: root

    // The engine's icon number; undefined when unknown.
    property var icon
    // 0xAARRGGBB as a number, 0 when none.
    property double swatch: 0
    readonly property bool hasPicture: root.icon !== undefined && LooksDiscs.hasPicture(root.icon)

    implicitWidth: 20
    implicitHeight: 20
    width: 20
    height: 20
    Accessible.ignored: true

    LightTypeIcon {
        objectName: "fixtureArt"
        visible: root.hasPicture
        anchors.fill: parent
        icon: root.hasPicture ? root.icon : 0
        swatchARGB: root.swatch
    }
    Rectangle {
        objectName: "fixtureBulb"
        visible: !root.hasPicture
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.65)

        SymbolIcon {
            anchors.centerIn: parent
            width: 11
            height: 11
            name: "lightbulb"
            color: "white"
        }
    }
}
