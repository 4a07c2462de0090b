// An inline notice: an optional bold title, a message and a row of buttons. The caller decides
// when it shows; the notice never hides itself.
import QtQuick
import Lumora.Controls
import QtQuick.Controls

FlyoutRowSurface {
    id: root

    // The symbol at the left (the app's symbol set); none when empty.
    property string symbol
    property string title
    property string message
    // Button titles, in order; each click reports its title.
    property var actions: []
    signal actionTriggered(string title)

    cornerRadius: 12
    implicitWidth: 434
    implicitHeight: Math.max(texts.implicitHeight, buttons.implicitHeight) + 20
    Accessible.role: Accessible.Notification
    Accessible.name: root.title !== "" ? root.title : root.message
    Accessible.description: root.message

    SymbolIcon {
        id: symbolIcon
        objectName: "symbol"
        visible: root.symbol !== ""
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        name: root.symbol
        color: palette.placeholderText
        Accessible.ignored: true
    }

    Column {
        id: texts
        anchors { left: parent.left; right: buttons.left; verticalCenter: parent.verticalCenter }
        anchors.leftMargin: symbolIcon.visible ? 10 + 20 + 10 : 10
        anchors.rightMargin: 20
        spacing: 2
        Text {
            objectName: "title"
            visible: root.title !== ""
            width: parent.width
            text: root.title
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: palette.windowText
        }
        Text {
            objectName: "message"
            width: parent.width
            text: root.message
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: palette.placeholderText
        }
    }

    Row {
        id: buttons
        anchors { right: parent.right; rightMargin: 10; verticalCenter: parent.verticalCenter }
        spacing: 10
        Repeater {
            model: root.actions
            Button {
                id: actionButton
                required property var modelData
                objectName: "action-" + actionButton.modelData
                text: actionButton.modelData
                font.pixelSize: 13
                font.weight: Font.Medium
                Accessible.role: Accessible.Button
                Accessible.name: actionButton.modelData
                onClicked: root.actionTriggered(actionButton.modelData)
                // Qt 6.4's buttons do not answer an accessibility Press by themselves.
                Accessible.onPressAction: root.actionTriggered(actionButton.modelData)
            }
        }
    }
}
