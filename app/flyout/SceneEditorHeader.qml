// The flyout's top row while a scene draft is open: Back, the editor's title and Save.
import QtQuick
import QtQuick.Controls
import Lumora.Controls

Item {
    id: root

    // The draft is for a new scene, not a saved one.
    property bool isNew: true
    property bool canSave: false
    signal back()
    signal save()

    readonly property int rowHeight: 24

    implicitWidth: 450
    implicitHeight: rowHeight + 8

    Label {
        objectName: "editorTitle"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 8
        height: root.rowHeight
        verticalAlignment: Text.AlignVCenter
        text: root.isNew ? "New scene" : "Edit scene"
        font.pixelSize: 13
        font.bold: true
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    FlyoutCircleButton {
        id: back
        objectName: "back"
        x: 8
        y: 8
        width: 24
        height: 24
        symbol: "chevron.backward"
        ToolTip.text: "Back"
        ToolTip.visible: hovered
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        onClicked: root.back()
        Accessible.onPressAction: root.back()
    }

    FlyoutCircleButton {
        id: save
        objectName: "save"
        anchors.right: parent.right
        anchors.rightMargin: 8
        y: 8
        width: 24
        height: 24
        symbol: "checkmark"
        accent: true
        enabled: root.canSave
        ToolTip.text: "Save this scene"
        ToolTip.visible: hovered
        Accessible.role: Accessible.Button
        Accessible.name: "Save this scene"
        onClicked: root.save()
        Accessible.onPressAction: if (save.enabled) root.save()
    }
}
