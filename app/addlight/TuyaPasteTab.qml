// The paste way: a light's entry copied from tinytuya's output. Every edit re-reads the entries;
// one entry shows as a summary, several as a list. The text holds the light's key, so it is
// shown nowhere but in the editor.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    required property AddLightNavigation navigation
    property bool onTop: true
    readonly property bool summarised: form.pasteSummarised

    width: 280

    StepText {
        detail: "Copy your light's entry from tinytuya's output, from { to }, and paste it here."
    }
    Item {
        width: 280
        height: 12
    }
    Rectangle {
        width: 280
        height: 96
        radius: 6
        color: root.palette.base
        border.width: 1
        border.color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                              root.palette.windowText.b, 0.15)

        ScrollView {
            anchors.fill: parent
            anchors.margins: 1
            TextArea {
                id: editor
                objectName: "pasteEditor"
                font.family: "monospace"
                font.pixelSize: 11
                leftPadding: 3
                rightPadding: 3
                topPadding: 5
                bottomPadding: 5
                wrapMode: TextEdit.WrapAnywhere
                background: null
                Accessible.name: "Paste the entry here"
                text: root.form.pasteText
                onTextChanged: if (text !== root.form.pasteText) root.form.pasteText = text
            }
        }
        Label {
            objectName: "pastePlaceholder"
            visible: root.form.pasteText.length === 0
            x: 8
            y: 5
            text: "Paste the entry here"
            font.family: "monospace"
            font.pixelSize: 11
            color: root.palette.placeholderText
            Accessible.ignored: true
        }
    }
    StepStatus {
        objectName: "pasteError"
        error: root.form.pasteRejected
               ? "That isn't a light's entry from tinytuya. Copy your light's block, from { to }."
               : ""
    }
    TuyaEntrySummary {
        objectName: "pasteSummary"
        visible: !root.form.pasteRejected && root.summarised
        height: visible ? implicitHeight : 0
        entry: root.summarised ? root.form.pasteSummary : ({name: "", devId: "", address: ""})
    }
    TuyaEntryList {
        objectName: "pasteList"
        visible: !root.form.pasteRejected && !root.summarised && root.form.pasteEntries.length > 0
        pair: root.pair
        form: root.form
        list: "paste"
        entries: root.form.pasteEntries
        chosenId: root.form.pasteChosenId
    }
    TuyaEntryFields {
        pair: root.pair
        form: root.form
        navigation: root.navigation
        list: "paste"
        onTop: root.onTop && root.visible
    }
}
