// A ready-made look's picture with its name; the welcome page's thumbnails draw the same.
import QtQuick
import QtQuick.Controls
import Lumora.Flyout

Item {
    id: root

    property string lookId
    property string name
    property bool mirrored: false
    property bool faded: false
    property bool showsLabelGradient: false
    readonly property color base: root.faded ? palette.window : "black"
    readonly property string imageName: LooksViews.imageName(root.lookId)

    Rectangle {
        id: face
        anchors.fill: parent
        radius: 8
        color: root.base

        // Cropped to fill, inside the card's rounded corners.
        RoundedPicture {
            objectName: "picture"
            anchors.fill: parent
            visible: root.imageName !== ""
            source: root.imageName !== "" ? "qrc:/lumora/looks/" + root.imageName + ".svg" : ""
            radius: face.radius
            mirror: root.mirrored
            opacity: root.faded ? 0.34 : 1
            Accessible.ignored: true
        }
        Rectangle {
            visible: root.showsLabelGradient
            anchors.fill: parent
            radius: 8
            gradient: Gradient {
                GradientStop { position: 0.5; color: "transparent" }
                GradientStop {
                    position: 1
                    color: Qt.rgba(root.base.r, root.base.g, root.base.b, root.faded ? 1 : 0.75)
                }
            }
        }
        Label {
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            padding: 5
            text: root.name
            font.pixelSize: 10
            font.bold: true
            color: root.faded ? palette.text : "white"
        }
    }
}
