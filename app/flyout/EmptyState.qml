// The Lights pane when the app knows no lights: the welcome texts, the "Add a light" button and,
// with a help address, the footer link. Artwork is drawn only when the app ships it.
import QtQuick
import Lumora.Controls
import QtQuick.Controls

Item {
    id: root

    // Set by the flyout; an empty address hides the footer.
    property url helpUrl
    property url backdropSource
    property url iconSource
    signal addLight()
    signal openHelp(url address)

    implicitWidth: 450
    implicitHeight: 320

    Image {
        objectName: "backdrop"
        visible: String(root.backdropSource) !== ""
        source: root.backdropSource
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: 280
        fillMode: Image.Stretch
        clip: true
        Accessible.ignored: true
    }

    Column {
        anchors.top: parent.top
        anchors.topMargin: 72
        anchors.horizontalCenter: parent.horizontalCenter
        width: 280
        spacing: 20

        Column {
            width: parent.width
            spacing: 10

            Item {
                visible: String(root.iconSource) !== ""
                width: 48
                height: 48
                anchors.horizontalCenter: parent.horizontalCenter
                Image {
                    source: root.iconSource
                    width: 64
                    height: 64
                    anchors.centerIn: parent
                    Accessible.ignored: true
                }
            }

            Column {
                width: parent.width
                Text {
                    objectName: "title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "No lights connected"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: palette.windowText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "instruction"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: "Connect a light to your computer and click the button below to get started!"
                    font.pixelSize: 13
                    color: palette.placeholderText
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }

        Button {
            objectName: "addLight"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Add a light"
            icon.name: "list-add"
            font.pixelSize: 13
            font.weight: Font.Medium
            highlighted: true
            onClicked: root.addLight()
            // Qt 6.4's buttons do not answer an accessibility Press by themselves.
            Accessible.onPressAction: root.addLight()
        }
    }

    Text {
        objectName: "footer"
        visible: String(root.helpUrl) !== ""
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        anchors.horizontalCenter: parent.horizontalCenter
        textFormat: Text.StyledText
        text: "Need help with anything? <a href=\"" + root.helpUrl + "\">Get help</a>"
        linkColor: palette.highlight
        font.pixelSize: 10
        color: palette.placeholderText
        onLinkActivated: function (link) { root.openHelp(link) }
        Accessible.role: Accessible.Link
        Accessible.name: "Need help with anything? Get help"
        Accessible.onPressAction: root.openHelp(root.helpUrl)
    }
}
