// The amaran page: reset the light, scan, click the light found; the engine provisions it into
// the app's own mesh. A page opened afresh starts at the scan, whatever the store holds.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    property bool scanned: false
    readonly property bool paired: page.scanned && AmaranPairingStore.pairedName !== ""
    readonly property bool choosing: !page.paired && page.scanned
                                     && AmaranPairingStore.candidateCount > 0

    PageHeader {
        caption: "Pair a new light"
        brand: "amaran"
        title: "amaran"
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.paired
        navigation: page.navigation
        onTop: page.onTop
        name: AmaranPairingStore.pairedName
    }

    Column {
        objectName: "chooseStep"
        visible: page.choosing
        width: page.columnWidth
        StepText {
            title: "Choose your light"
            detail: "Click the light you reset to pair it."
        }
        Item {
            width: 1
            height: 24
        }
        ChoiceCard {
            objectName: "candidateCard"
            width: 280
            scrollHeight: AmaranPairingStore.candidateCount >= 3 ? 141 : -1
            enabled: !AmaranPairingStore.busy
            Repeater {
                model: AmaranPairingStore.candidates
                Column {
                    id: candidate
                    required property var modelData
                    required property int index
                    width: 280
                    RowDivider {
                        visible: candidate.index > 0
                    }
                    ChoiceRow {
                        objectName: "candidate-" + candidate.modelData.deviceId
                        symbol: "lightbulb"
                        title: candidate.modelData.title
                        detail: candidate.modelData.detail
                        onClicked: AmaranPairingStore.provision(candidate.modelData.deviceId)
                    }
                }
            }
        }
        StepStatus {
            objectName: "chooseStatus"
            busy: AmaranPairingStore.busy
            error: AmaranPairingStore.error
        }
    }

    Column {
        objectName: "scanStep"
        visible: !page.paired && !page.choosing
        width: page.columnWidth
        StepText {
            detail: "Hold your amaran light's power button until it resets, then click “Scan”. Only lights that are reset (unpaired) can be added."
        }
        StepButton {
            objectName: "scanButton"
            title: "Scan"
            accessibleName: "Scan for amaran lights"
            busy: AmaranPairingStore.busy
            prominent: true
            onTop: page.onTop
            onActivated: {
                page.scanned = true
                AmaranPairingStore.scan()
            }
        }
        StepStatus {
            objectName: "scanStatus"
            error: AmaranPairingStore.error
            note: page.scanned && !AmaranPairingStore.busy ? "No reset lights found yet." : ""
        }
    }

    footer: HelpLinks {
        visible: !(page.scanned && (AmaranPairingStore.pairedName !== ""
                                    || AmaranPairingStore.candidateCount > 0))
        brand: "amaran"
    }
}
