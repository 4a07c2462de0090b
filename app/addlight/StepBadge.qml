// A step's number in a small shaded disc.
import QtQuick
import QtQuick.Controls

Item {
    id: root

    required property int number

    width: 26
    height: 26
    Accessible.role: Accessible.StaticText
    Accessible.name: "Step " + number

    Rectangle {
        anchors.fill: parent
        radius: 13
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.36, 0.36, 0.36, 1) }
            GradientStop { position: 1; color: Qt.rgba(0.29, 0.29, 0.29, 1) }
        }
    }
    Label {
        anchors.centerIn: parent
        text: root.number
        color: "white"
        font.pixelSize: 13
        Accessible.ignored: true
    }
}
