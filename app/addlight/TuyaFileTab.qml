// The file way: tinytuya's devices.json, opened through the page's file chooser, and one of its
// lights.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    required property AddLightNavigation navigation
    property bool onTop: true

    width: 280

    StepText {
        detail: "Open devices.json from the folder you ran tinytuya's wizard in, then choose your light."
    }
    Item {
        width: 280
        height: openButton.implicitHeight + 12
        Button {
            id: openButton
            objectName: "openFileButton"
            y: 12
            text: "Open devices.json…"
            onClicked: root.form.picking = true
        }
    }
    StepStatus {
        objectName: "fileError"
        error: root.form.fileRejected
               ? "That file isn't tinytuya's devices.json. It's in the folder you ran the wizard in."
               : ""
    }
    TuyaEntryList {
        objectName: "fileList"
        visible: !root.form.fileRejected && root.form.fileEntries.length > 0
        pair: root.pair
        form: root.form
        list: "file"
        entries: root.form.fileEntries
        chosenId: root.form.fileChosenId
    }
    TuyaEntryFields {
        pair: root.pair
        form: root.form
        navigation: root.navigation
        list: "file"
        onTop: root.onTop && root.visible
    }
}
