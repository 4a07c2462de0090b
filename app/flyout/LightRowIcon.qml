// The icon of a light row: the light's type glyph, dimmed and marked while the light is not
// available, with a round badge of how the light is reached in its lower-right corner. To
// accessibility it is one element named by the connectivity and, when it shows availability,
// the light's availability phrase.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores

Item {
    id: root

    required property NativeLight light
    property bool showsAvailability: true

    // The badge fill while the light is off.
    readonly property color offBadge: Qt.rgba(174 / 255, 174 / 255, 178 / 255, 1)
    readonly property int availability: root.light ? root.light.availability : 0
    readonly property bool marked: root.showsAvailability && root.availability !== 2
    readonly property string connectivityName: ["On screen", "Wi-Fi", "Bluetooth"][
        root.light ? root.light.connectivity : 3] || "USB"
    readonly property string availabilityPhrase: !root.showsAvailability
        || root.availability === 2 ? "" : root.availability === 1 ? ", connecting\u2026"
                                                                  : ", offline"

    implicitWidth: 32
    implicitHeight: 32

    Accessible.role: Accessible.Graphic
    Accessible.name: root.connectivityName + root.availabilityPhrase

    LightTypeIcon {
        objectName: "typeIcon"
        anchors.fill: parent
        icon: root.light ? root.light.icon : 0
        swatchARGB: root.light ? root.light.swatchARGB : 0
        opacity: root.marked ? 0.55 : 1
        Accessible.ignored: true
    }

    BusyIndicator {
        objectName: "connecting"
        visible: root.showsAvailability && root.availability === 1
        running: visible
        anchors.centerIn: parent
        // Drawn at the small control size and scaled with the icon.
        width: 16
        height: 16
        scale: root.height * 0.55 * 0.0625
        opacity: 0.55
        palette.dark: "black"
        palette.windowText: "black"
        Accessible.ignored: true
    }

    SymbolIcon {
        objectName: "offline"
        visible: root.marked && root.availability !== 1
        anchors.centerIn: parent
        width: root.height * 0.6
        height: width
        name: "exclamationmark.triangle.fill"
        color: Qt.rgba(0, 0, 0, 0.6)
        Accessible.ignored: true
    }

    Rectangle {
        objectName: "badge"
        readonly property real side: root.width * 0.46875
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: side
        height: side
        radius: side / 2
        color: root.light && root.light.isOn ? palette.highlight : root.offBadge
        Accessible.ignored: true

        ConnectivityGlyph {
            objectName: "badgeGlyph"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            connectivity: root.light ? root.light.connectivity : 3
            glyphSize: parent.side * 0.6
            badge: true
            color: "white"
        }
    }
}
