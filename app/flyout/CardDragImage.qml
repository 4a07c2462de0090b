// A dragged card's image, following the pointer: its picture lifted over a soft shadow, inside
// a 10-point margin. It takes no pointer events.
import QtQuick

Item {
    id: root

    property alias source: picture.source
    // How far down its frame the picture is drawn.
    property real pictureY: 0
    property real radius: 6

    z: 10
    enabled: false

    Rectangle {
        x: 10
        y: 12
        width: root.width - 20
        height: root.height - 20
        radius: root.radius
        color: "black"
        opacity: 0.35 * 0.5
    }
    Rectangle {
        x: 10
        y: 10
        width: root.width - 20
        height: root.height - 20
        radius: root.radius
        color: palette.window
        clip: true
        Image {
            id: picture
            y: root.pictureY
            opacity: 0.95
        }
    }
}
