// Asks for the USB lights' access while one lacks it: which lights, why, and how to grant it.
// Linux has no prompt for it, so the main button either looks again or copies the commands that
// install the app's device rule.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Flyout

Item {
    id: root

    required property UsbLightPane pane
    property bool updateAvailable: false
    signal moreRequested(Item anchor)

    readonly property color accent: palette.highlight
    readonly property color quiet: palette.placeholderText

    implicitWidth: 450
    implicitHeight: 320

    Column {
        x: (root.width - width) / 2
        y: 36
        width: 300
        spacing: 20

        Column {
            width: parent.width
            spacing: 10
            ConnectivityGlyph {
                anchors.horizontalCenter: parent.horizontalCenter
                width: implicitWidth
                height: implicitHeight
                connectivity: 3
                glyphSize: 36
                color: root.accent
                Accessible.ignored: true
            }
            Column {
                width: parent.width
                spacing: 6
                Label {
                    objectName: "usbTitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.pane.title
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: root.palette.windowText
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Label {
                    objectName: "usbMessage"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: root.pane.message
                    font.pixelSize: 13
                    color: root.quiet
                    Accessible.name: text
                }
            }
        }

        Column {
            width: parent.width
            spacing: 10
            Button {
                objectName: "usbMainAction"
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.pane.mainAction
                highlighted: true
                palette.highlight: root.accent
                Accessible.name: text
                Accessible.onPressAction: root.pane.runMainAction()
                onClicked: root.pane.runMainAction()
            }
            Button {
                objectName: "usbDone"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Done"
                flat: true
                palette.buttonText: root.quiet
                Accessible.name: text
                Accessible.onPressAction: root.pane.done()
                onClicked: root.pane.done()
            }
            Label {
                objectName: "usbCopyError"
                visible: root.pane.copyError !== ""
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: root.pane.copyError
                font.pixelSize: 12
                color: "red"
                Accessible.name: text
            }
        }
    }

    OverflowButton {
        id: more
        objectName: "usbMore"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        updateAvailable: root.updateAvailable
        onClicked: root.moreRequested(more)
        Accessible.onPressAction: root.moreRequested(more)
    }
}
