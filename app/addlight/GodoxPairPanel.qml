// The Godox page: Bluetooth reset and scan, the light when several are nearby, its model (the
// detected one preselected, changed in a searchable popover), then the paired step. A page opened
// afresh starts at the scan, whatever the store holds.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    property bool scanned: false
    property string chosenId: ""
    // The chosen model's index in the catalogue; -1: none.
    property int model: -1

    readonly property bool paired: page.scanned && GodoxPairingStore.pairedName !== ""
    // The clicked light while the store still lists it, else the only light found.
    readonly property string candidate: {
        const rows = GodoxPairingStore.candidates
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].deviceId === page.chosenId) return page.chosenId
        }
        return rows.length === 1 ? rows[0].deviceId : ""
    }
    readonly property string step: !GodoxPairingStore.supported ? "unsupported"
                                   : page.paired ? "paired"
                                   : page.scanned && page.candidate !== "" ? "model"
                                   : page.scanned && GodoxPairingStore.candidateCount > 0 ? "choose"
                                   : "scan"

    // Another light discards the choice; the catalogue arriving late fills an empty one.
    onCandidateChanged: page.model = page.candidate !== ""
                        ? GodoxPairingStore.detectedModel(page.candidate) : -1
    Connections {
        target: GodoxPairingStore
        function onModelsChanged() {
            if (page.model < 0 && page.candidate !== "")
                page.model = GodoxPairingStore.detectedModel(page.candidate)
        }
    }

    PageHeader {
        caption: "Pair a new light"
        brand: "godox"
        title: "Godox"
    }

    StepText {
        objectName: "unsupported"
        visible: page.step === "unsupported"
        detail: "This version of Lumora doesn't support Godox pairing."
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.step === "paired"
        navigation: page.navigation
        onTop: page.onTop
        name: GodoxPairingStore.pairedName
    }

    Column {
        objectName: "modelStep"
        visible: page.step === "model"
        width: page.columnWidth
        StepText {
            title: "Which light is it?"
            detail: page.candidate !== "" ? GodoxPairingStore.pairingIntro(page.candidate) : ""
        }
        Item {
            width: 1
            height: 24
        }
        Column {
            objectName: "modelPicker"
            width: 280
            spacing: 4
            Button {
                id: pickerButton
                objectName: "modelButton"
                width: 280
                readonly property string shownTitle: page.model >= 0
                                                     ? GodoxPairingStore.modelTitle(page.model) : ""
                Accessible.name: "Light model"
                Accessible.description: pickerButton.shownTitle !== "" ? pickerButton.shownTitle
                                                                       : "None"
                Accessible.onPressAction: modelPopup.open()
                onClicked: modelPopup.open()
                contentItem: Item {
                    implicitHeight: buttonTitle.implicitHeight
                    Label {
                        id: buttonTitle
                        objectName: "modelButtonTitle"
                        width: parent.width - 17
                        text: pickerButton.shownTitle !== "" ? pickerButton.shownTitle
                                                             : "Choose a model…"
                        elide: Text.ElideRight
                        Accessible.ignored: true
                    }
                    SymbolIcon {
                        objectName: "modelButtonSymbol"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 9
                        height: 9
                        name: "chevron.up.chevron.down"
                        color: page.palette.buttonText
                    }
                }

                Popup {
                    id: modelPopup
                    objectName: "modelPopup"
                    y: pickerButton.height
                    width: 324
                    padding: 12
                    property GodoxModels chooser: null
                    onAboutToShow: {
                        modelPopup.chooser = GodoxPairingStore.chooser(page.model) as GodoxModels
                        popupChooser.focusSearch()
                    }
                    // Each time it shows, the chosen model comes to the middle of the list.
                    onOpened: if (modelPopup.chooser !== null) modelPopup.chooser.appeared()
                    onClosed: modelPopup.chooser = null
                    // The list's selection is the page's choice, however the popover closes.
                    Connections {
                        target: modelPopup.chooser
                        function onSelectionChanged() {
                            if (modelPopup.chooser !== null)
                                page.model = modelPopup.chooser.selection
                        }
                    }
                    contentItem: GodoxModelChooser {
                        id: popupChooser
                        objectName: "popupChooser"
                        width: 300
                        chooser: modelPopup.chooser
                        listHeight: 280
                        choosesOnSubmit: true
                        onChosen: modelPopup.close()
                    }
                }
            }
            Label {
                objectName: "modelSummary"
                visible: page.model >= 0
                width: 280
                text: page.model >= 0 ? GodoxPairingStore.modelSummary(page.model) : ""
                font.pixelSize: 11
                opacity: 0.65
                wrapMode: Text.WordWrap
            }
        }
        StepButton {
            objectName: "finishButton"
            title: "Finish"
            accessibleName: "Pair the Godox light"
            busy: GodoxPairingStore.busy
            prominent: true
            onTop: page.onTop
            enabled: !GodoxPairingStore.busy && page.model >= 0
            onActivated: if (page.model >= 0) GodoxPairingStore.provision(page.candidate, page.model)
        }
        StepStatus {
            error: GodoxPairingStore.error
        }
    }

    Column {
        objectName: "chooseStep"
        visible: page.step === "choose"
        width: page.columnWidth
        StepText {
            title: "Choose your light"
            detail: "More than one reset light is nearby. Click yours."
        }
        Item {
            width: 1
            height: 24
        }
        ChoiceCard {
            objectName: "candidateCard"
            width: 280
            scrollHeight: GodoxPairingStore.candidateCount >= 3 ? 141 : -1
            Repeater {
                model: GodoxPairingStore.candidates
                Column {
                    id: candidateRow
                    required property var modelData
                    required property int index
                    width: 280
                    RowDivider {
                        visible: candidateRow.index > 0
                    }
                    ChoiceRow {
                        objectName: "candidate-" + candidateRow.modelData.deviceId
                        symbol: "lightbulb"
                        title: candidateRow.modelData.title
                        detail: candidateRow.modelData.detail
                        onClicked: page.chosenId = candidateRow.modelData.deviceId
                    }
                }
            }
        }
    }

    Column {
        objectName: "scanStep"
        visible: page.step === "scan"
        width: page.columnWidth
        StepText {
            detail: "Run Bluetooth reset from the light's menu, then click Scan."
        }
        StepButton {
            objectName: "scanButton"
            title: "Scan"
            accessibleName: "Scan for Godox lights"
            busy: GodoxPairingStore.busy
            prominent: true
            onTop: page.onTop
            onActivated: {
                page.scanned = true
                page.chosenId = ""
                GodoxPairingStore.scan()
            }
        }
        StepStatus {
            error: GodoxPairingStore.error
            note: page.scanned && !GodoxPairingStore.busy ? "No Bluetooth-reset lights found yet." : ""
        }
    }

    footer: [
        HelpLinks {
            visible: !page.paired && !page.scanned
                     || !page.paired && page.candidate === "" && GodoxPairingStore.candidateCount === 0
            brand: "godox"
        },
        Label {
            objectName: "changeLaterNote"
            visible: !page.paired && page.scanned && page.candidate !== ""
            width: page.columnWidth
            text: "To change the model later, right-click the light and choose Change model."
            wrapMode: Text.WordWrap
            // The footer's own style: small and secondary.
            font.pixelSize: 12
            color: page.palette.placeholderText
        }
    ]
}
