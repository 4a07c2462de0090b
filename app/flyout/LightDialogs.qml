// The light menu's dialogs, inside the flyout window so the focus stays in it. Each holds the
// light's id only; what it chose goes out through the signals.
import QtQuick
import Lumora.Controls
import QtQuick.Controls
import Lumora.Flyout

Item {
    id: root

    // The flyout's model, for the Godox models and the light's current one.
    property FlyoutModel flyout: null
    signal renamed(string lightId, string name)
    signal removed(string lightId)
    signal modelChanged(string lightId, int model)

    function askRename(lightId, name) {
        renameDialog.lightId = lightId
        nameField.text = name
        renameDialog.open()
        nameField.forceActiveFocus()
    }
    function changeModel(lightId, name) {
        modelDialog.lightId = lightId
        modelDialog.lightName = name
        modelDialog.current = root.flyout.godoxModelOf(lightId)
        modelDialog.chooser = root.flyout.godoxChooser(lightId)
        modelDialog.open()
        modelChooser.focusSearch()
        modelDialog.chooser.appeared()
    }
    function confirmRemove(lightId, name) {
        removeDialog.lightId = lightId
        removeDialog.lightName = name
        removeDialog.open()
        cancelRemove.forceActiveFocus()
    }

    Dialog {
        id: renameDialog
        objectName: "renameLightDialog"
        property string lightId
        parent: Overlay.overlay
        anchors.centerIn: parent
        title: "Rename light"
        modal: true
        standardButtons: Dialog.NoButton
        contentItem: TextField {
            id: nameField
            objectName: "lightNameField"
            implicitWidth: 240
            implicitHeight: 22
            // Return renames; the text goes out as typed, empty or not.
            onAccepted: renameButton.clicked()
        }
        footer: Row {
            spacing: 8
            padding: 8
            layoutDirection: Qt.RightToLeft
            Button {
                id: renameButton
                objectName: "renameButton"
                text: "Rename"
                highlighted: true
                onClicked: {
                    renameDialog.close()
                    root.renamed(renameDialog.lightId, nameField.text)
                }
                Accessible.onPressAction: clicked()
            }
            Button {
                objectName: "cancelRename"
                text: "Cancel"
                onClicked: renameDialog.close()
                Accessible.onPressAction: clicked()
            }
            Button {
                objectName: "resetName"
                text: "Reset to default"
                onClicked: {
                    renameDialog.close()
                    root.renamed(renameDialog.lightId, "")
                }
                Accessible.onPressAction: clicked()
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeLightDialog"
        property string lightId
        property string lightName
        parent: Overlay.overlay
        anchors.centerIn: parent
        title: "Remove light"
        modal: true
        standardButtons: Dialog.NoButton
        contentItem: Item {
            implicitWidth: 280
            implicitHeight: removeText.implicitHeight
            Label {
                id: removeText
                objectName: "removeText"
                width: parent.width
                wrapMode: Text.Wrap
                text: "Remove \u201C" + removeDialog.lightName + "\u201D? You can add it again later."
            }
        }
        footer: Row {
            spacing: 8
            padding: 8
            layoutDirection: Qt.RightToLeft
            // First, so Return cancels.
            Button {
                id: cancelRemove
                objectName: "cancelRemove"
                text: "Cancel"
                highlighted: true
                onClicked: removeDialog.close()
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                Accessible.onPressAction: clicked()
            }
            Button {
                objectName: "removeButton"
                text: "Remove"
                palette.buttonText: "#d70015"
                onClicked: {
                    removeDialog.close()
                    root.removed(removeDialog.lightId)
                }
                Accessible.onPressAction: clicked()
            }
        }
    }

    Dialog {
        id: modelDialog
        objectName: "changeModelDialog"
        property string lightId
        property string lightName
        // The light's model when the dialog opened; -1: the engine cannot tell.
        property int current: -1
        property GodoxModels chooser: null
        readonly property int chosen: modelDialog.chooser ? modelDialog.chooser.selection : -1
        // Only another model than the light's own can be chosen.
        readonly property bool canChange: modelDialog.chosen >= 0
                                          && modelDialog.chosen !== modelDialog.current
        parent: Overlay.overlay
        anchors.centerIn: parent
        title: "Change model"
        modal: true
        standardButtons: Dialog.NoButton
        onClosed: modelDialog.chooser = null
        contentItem: Column {
            spacing: 8
            Label {
                objectName: "changeModelText"
                width: 300
                wrapMode: Text.Wrap
                text: "Choose the model of \u201C" + modelDialog.lightName + "\u201D."
            }
            GodoxModelChooser {
                id: modelChooser
                width: 300
                chooser: modelDialog.chooser
                listHeight: 260
            }
        }
        footer: Row {
            spacing: 8
            padding: 8
            layoutDirection: Qt.RightToLeft
            Button {
                objectName: "changeModelButton"
                text: "Change"
                highlighted: true
                enabled: modelDialog.canChange
                onClicked: {
                    const id = modelDialog.lightId, model = modelDialog.chosen
                    const change = modelDialog.canChange
                    modelDialog.close()
                    if (change) root.modelChanged(id, model)
                }
                Accessible.onPressAction: if (enabled) clicked()
            }
            Button {
                objectName: "cancelChangeModel"
                text: "Cancel"
                onClicked: modelDialog.close()
                Accessible.onPressAction: clicked()
            }
        }
    }
}
