// The cloud way: the two codes of the user's own Tuya project, "Find my lights", then the
// lights found with a name field and the pair button. Once a find returned lights the codes
// fold into the project card.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    required property AddLightNavigation navigation
    property bool onTop: true
    readonly property bool findRuns: form.askedCloud && pair.cloudFinding
    readonly property bool hasOutcome: form.askedCloud && pair.hasCloudOutcome

    width: 280

    // Nothing takes the focus while the fields are folded away or hidden.
    function focusAccessId() {
        if (root.visible && !root.form.codesFolded)
            accessIdField.forceActiveFocus()
    }

    Item {
        visible: root.form.codesFolded
        width: 280
        height: visible ? card.implicitHeight + 16 : 0
        TuyaProjectCard {
            id: card
            objectName: "projectCard"
            y: 16
            accessId: root.form.accessId.trim()
            onChange: root.form.showCodes()
        }
    }

    Column {
        visible: !root.form.codesFolded
        width: 280

        StepText {
            detail: "Copy the Access ID and Access Secret from your Tuya project's Overview tab, and paste them here."
        }
        Column {
            topPadding: 16
            spacing: 8
            width: 280
            SubmittingField {
                id: accessIdField
                objectName: "accessIdField"
                width: 280
                placeholderText: "Access ID"
                Accessible.name: "Access ID"
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                text: root.form.accessId
                onTextEdited: root.form.accessId = text
                onAccepted: {
                    if (root.form.accessSecret.length > 0)
                        root.form.findLights()
                    else
                        accessSecretField.forceActiveFocus()
                }
            }
            SubmittingField {
                id: accessSecretField
                objectName: "accessSecretField"
                width: 280
                placeholderText: "Access Secret"
                Accessible.name: "Access Secret"
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: root.form.accessSecret
                onTextEdited: root.form.accessSecret = text
                onAccepted: root.form.findLights()
            }
            TuyaLink {
                objectName: "codesGuideLink"
                text: "How do I get these?"
                onClicked: root.navigation.push("tuyaGuide", "", root.form)
            }
        }
        StepButton {
            objectName: "findButton"
            title: "Find my lights"
            onTop: root.onTop
            enabled: !root.findRuns
            onActivated: root.form.findLights()
        }
    }

    StepStatus {
        objectName: "cloudStatus"
        busy: root.findRuns
        note: root.findRuns ? "Asking Tuya for your lights…"
              : root.hasOutcome && root.pair.cloudProblem === 0 ? root.pair.cloudMessage
              : root.hasOutcome && root.pair.cloudProblem === 5 ? root.pair.cloudMessage : ""
        caution: !root.findRuns && root.hasOutcome && root.pair.cloudProblem === 5
        error: !root.findRuns && root.hasOutcome && root.pair.cloudProblem !== 0
               && root.pair.cloudProblem !== 5 ? root.pair.cloudMessage : ""
    }

    Column {
        visible: root.form.cloudEntries.length > 0
        width: 280

        TuyaEntryList {
            objectName: "cloudList"
            pair: root.pair
            form: root.form
            list: "cloud"
            entries: root.form.cloudEntries
            chosenId: root.form.cloudChosenId
            scrollHeight: root.form.codesFolded ? 70 : -1
        }
        Item {
            width: 280
            height: 8
        }
        SubmittingField {
            id: cloudNameField
            objectName: "cloudNameField"
            width: 280
            placeholderText: "Name (optional)"
            Accessible.name: "Name (optional)"
            text: root.form.cloudName
            onTextEdited: root.form.cloudName = text
            onAccepted: if (root.form.hasChosenEntry) root.form.pairChosen()
        }
        TuyaEntryPairButton {
            pair: root.pair
            form: root.form
            spacingAbove: 12
            onTop: root.onTop && root.visible
        }
    }
}
