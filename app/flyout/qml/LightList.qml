// The Lights pane's list of lights and folders, in the navigator's order. It reports the height
// its content wants; the flyout decides how much of it shows.
import QtQuick
import QtQuick.Controls

ListView {
    id: root

    property bool scrolls: true
    signal contentHeightReported(real height, bool animated)

    objectName: "lightList"
    clip: true
    interactive: root.scrolls
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar { policy: root.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    Accessible.role: Accessible.List
    Accessible.name: "Lights"

    onContentHeightChanged: root.contentHeightReported(root.contentHeight, true)
    Component.onCompleted: root.contentHeightReported(root.contentHeight, false)

    delegate: Item {
        required property string name
        required property bool isGroup
        width: ListView.view.width
        height: 40
        Accessible.role: Accessible.ListItem
        Accessible.name: name

        Text {
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            text: parent.name
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: parent.isGroup ? Font.DemiBold : Font.Normal
            color: palette.windowText
        }
    }
}
