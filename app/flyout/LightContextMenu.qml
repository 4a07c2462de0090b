// A light row's menu, built anew at each right click from the light as it is then: the serial
// with the connection kind, "Rename", "Change model…" for a Godox light, "Remove from group" for
// a member and "Remove light". The dialogs open only once the menu has closed; they carry the light's id, never
// the object, as the list may be rebuilt while they are open.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.Stores

Menu {
    id: root

    required property NativeLight light
    property bool member: false
    property bool canRemoveLights: false
    // The engine's Godox family owns the light and has models to choose from.
    property bool canChangeModel: false
    // The dialogs that the rename and remove items open, after the menu (and this object) went.
    required property LightDialogs dialogs
    signal removeFromGroup(string lightId)

    // Captured now: the light object may be gone by the time the dialog opens.
    readonly property string lightId: root.light ? root.light.id : ""
    readonly property string lightName: root.light ? root.light.name : ""
    // The action chosen, run after the menu has closed.
    property var pending: null

    objectName: "lightMenu"
    implicitWidth: Math.max(144, contentWidth)
    onClosed: {
        const run = root.pending
        root.pending = null
        if (run) Qt.callLater(run)
        root.destroy()
    }

    MenuItem {
        id: header
        objectName: "serialHeader"
        readonly property int connectivity: root.light ? root.light.connectivity : -1
        visible: root.light !== null && root.light.serial !== ""
        height: visible ? implicitHeight : 0
        enabled: false
        contentItem: Row {
            spacing: 6
            // The connection kind at 13 points in a 13-point square, tinted like the text.
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 13
                height: 13
                ConnectivityGlyph {
                    objectName: "connectivityGlyph"
                    anchors.centerIn: parent
                    width: implicitWidth
                    height: implicitHeight
                    connectivity: header.connectivity
                    glyphSize: 13
                    color: palette.placeholderText
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.light ? root.light.serial : ""
                font.family: "monospace"
                font.pixelSize: 13
                color: palette.placeholderText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    MenuSeparator {
        visible: header.visible
        height: visible ? implicitHeight : 0
    }
    MenuItem {
        objectName: "rename"
        text: "Rename"
        enabled: root.light !== null && root.light.canRename
        onTriggered: {
            const id = root.lightId, name = root.lightName
            const dialogs = root.dialogs
            root.pending = () => dialogs.askRename(id, name)
        }
    }
    MenuItem {
        objectName: "changeModel"
        text: "Change model\u2026"
        visible: root.canChangeModel
        height: visible ? implicitHeight : 0
        onTriggered: {
            const id = root.lightId, name = root.lightName
            const dialogs = root.dialogs
            root.pending = () => dialogs.changeModel(id, name)
        }
    }
    MenuItem {
        objectName: "removeFromGroup"
        text: "Remove from group"
        visible: root.member
        height: visible ? implicitHeight : 0
        // Nothing modal follows, so it runs at once.
        onTriggered: root.removeFromGroup(root.lightId)
    }
    MenuItem {
        objectName: "removeLight"
        text: "Remove light"
        visible: root.light !== null && root.light.canRemove && root.canRemoveLights
        height: visible ? implicitHeight : 0
        onTriggered: {
            const id = root.lightId, name = root.lightName
            const dialogs = root.dialogs
            root.pending = () => dialogs.confirmRemove(id, name)
        }
    }
}
