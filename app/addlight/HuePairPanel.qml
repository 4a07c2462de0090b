// The Philips Hue page: choose a bridge the engine found, or type its address, then press the
// bridge's link button. A visit starts a search and leaving the page cancels the flow.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    readonly property HuePairStore pair: HuePairStore
    property alias address: addressField.text
    readonly property string flow: pair.state
    readonly property bool pressing: flow === "connecting" || flow === "waitingForButton"

    // Spaces and tabs only: a line break stays in and the engine reports the bad address.
    function trimmed(text: string): string {
        return text.replace(/^[ \t]+|[ \t]+$/g, "")
    }
    function connect() {
        const typed = page.trimmed(page.address)
        if (typed.length > 0 && page.pair.supported)
            page.pair.begin(typed)
    }
    function cardHeight(): real {
        const count = page.pair.candidates.length
        if (page.flow === "failed" && count > 1)
            return 105
        return count < 3 ? -1 : 141
    }

    Component.onCompleted: {
        if (pair.supported && (flow === "idle" || flow === "paired"))
            pair.search()
    }
    Component.onDestruction: pair.cancel()

    PageHeader {
        caption: "Pair a new light"
        brand: "hue"
        title: "Philips Hue"
    }
    StepText {
        objectName: "unsupportedText"
        visible: !page.pair.supported
        detail: "This version of Lumora doesn't support Hue pairing."
    }

    Column {
        objectName: "buttonStep"
        visible: page.pair.supported && page.pressing
        width: page.columnWidth
        StepText {
            number: 2
            title: page.flow === "connecting" ? "Connecting" : "Press the button"
            detail: page.pair.message
        }
        StepButton {
            objectName: "cancelButton"
            title: "Cancel"
            onTop: page.onTop
            onActivated: page.pair.cancel()
        }
        StepStatus {
            busy: true
        }
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.pair.supported && page.flow === "paired"
        navigation: page.navigation
        onTop: page.onTop
        name: page.pair.pairedName.length > 0 ? page.pair.pairedName : "Hue Bridge"
    }

    Column {
        objectName: "chooseStep"
        visible: page.pair.supported && !page.pressing && page.flow !== "paired"
        width: page.columnWidth
        StepText {
            number: 1
            title: "Choose your bridge"
            detail: "Your Hue Bridge must be on and on the same network as this computer."
        }
        Item {
            visible: bridgeCard.visible
            width: 1
            height: 24
        }
        ChoiceCard {
            id: bridgeCard
            objectName: "bridgeCard"
            visible: page.pair.candidates.length > 0
            width: 280
            enabled: !page.pair.busy
            scrollHeight: page.cardHeight()
            Repeater {
                model: page.pair.candidates
                Column {
                    id: bridgeRow
                    required property var modelData
                    required property int index
                    width: bridgeCard.width
                    RowDivider {
                        visible: bridgeRow.index > 0
                    }
                    ChoiceRow {
                        objectName: "bridgeRow" + bridgeRow.index
                        symbol: "dot.radiowaves.left.and.right"
                        title: bridgeRow.modelData.name
                        detail: bridgeRow.modelData.address
                                + (bridgeRow.modelData.paired ? " · already paired" : "")
                        onClicked: if (page.pair.supported)
                            page.pair.begin(bridgeRow.modelData.address)
                    }
                }
            }
        }
        Item {
            width: 1
            height: 16
        }
        Row {
            width: 280
            spacing: 8
            SubmittingField {
                id: addressField
                objectName: "addressField"
                width: 280 - 16 - connectButton.width - searchAgain.width
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "Bridge IP address"
                Accessible.name: "Bridge IP address"
                onAccepted: page.connect()
            }
            Button {
                id: connectButton
                objectName: "connectButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Connect"
                // Not held back while busy: a typed address replaces a running search.
                enabled: page.trimmed(page.address).length > 0
                onClicked: page.connect()
            }
            SearchAgainButton {
                id: searchAgain
                objectName: "searchAgain"
                anchors.verticalCenter: parent.verticalCenter
                enabled: !page.pair.busy
                onActivated: page.pair.search()
            }
        }
        StepStatus {
            objectName: "chooseStatus"
            busy: page.flow === "searching"
            error: page.flow === "failed" ? page.pair.message : ""
            note: page.flow === "found" ? page.pair.message : ""
        }
    }

    footer: HelpLinks {
        visible: page.flow !== "paired"
        brand: "hue"
    }
}
