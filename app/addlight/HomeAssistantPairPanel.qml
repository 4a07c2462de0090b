// The Home Assistant page: choose a server the engine found, or type its address, then paste a
// long-lived access token. The token lives only in this page's masked field until it goes to
// the engine. A visit starts a search and leaving the page cancels the flow.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    readonly property HaPairStore pair: HaPairStore
    readonly property string flow: pair.state
    property alias typed: typedField.text
    property alias token: tokenField.text
    // The address being paired; none while the user is still choosing.
    property string chosen: ""
    property bool hasChosen: false
    readonly property url tokenPage: hasChosen ? pair.tokenPage(chosen) : ""

    function choose(address: string) {
        page.chosen = address
        page.hasChosen = true
    }
    function next() {
        const address = page.typed.trim()
        if (address.length > 0)
            page.choose(address)
    }
    // The token goes as entered; the engine trims it.
    function connect() {
        if (page.token.trim().length === 0 || !page.pair.supported)
            return
        page.pair.begin(page.chosen, page.token)
    }
    function back() {
        page.pair.cancel()
        page.hasChosen = false
    }

    Component.onCompleted: {
        if (pair.supported && (flow === "idle" || flow === "paired"))
            pair.search()
    }
    Component.onDestruction: pair.cancel()

    PageHeader {
        caption: "Pair a new light"
        brand: "homeassistant"
        title: "Home Assistant"
    }
    StepText {
        objectName: "unsupportedText"
        visible: !page.pair.supported
        detail: "This version of Lumora doesn't support Home Assistant."
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.pair.supported && page.flow === "paired"
        navigation: page.navigation
        onTop: page.onTop
        name: page.pair.pairedName.length > 0 ? page.pair.pairedName : "Home Assistant"
    }

    Column {
        objectName: "chooseStep"
        visible: page.pair.supported && page.flow !== "paired" && !page.hasChosen
        width: page.columnWidth
        StepText {
            number: 1
            title: "Choose your Home Assistant"
            detail: "Choose one on this computer's network, or enter its address."
        }
        Item {
            visible: serverCard.visible
            width: 1
            height: 24
        }
        ChoiceCard {
            id: serverCard
            objectName: "serverCard"
            visible: page.pair.candidates.length > 0
            width: 280
            enabled: !page.pair.busy
            scrollHeight: page.pair.candidates.length < 3 ? -1 : 141
            Repeater {
                model: page.pair.candidates
                Column {
                    id: serverRow
                    required property var modelData
                    required property int index
                    width: serverCard.width
                    RowDivider {
                        visible: serverRow.index > 0
                    }
                    ChoiceRow {
                        objectName: "serverRow" + serverRow.index
                        symbol: "house"
                        title: serverRow.modelData.name
                        detail: serverRow.modelData.url
                                + (serverRow.modelData.paired ? " · already connected" : "")
                        onClicked: page.choose(serverRow.modelData.url)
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
                id: typedField
                objectName: "addressField"
                width: 280 - 16 - nextButton.width - searchAgain.width
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "homeassistant.local:8123"
                Accessible.name: "Home Assistant address"
                onAccepted: page.next()
            }
            Button {
                id: nextButton
                objectName: "nextButton"
                anchors.verticalCenter: parent.verticalCenter
                text: "Next"
                enabled: page.typed.trim().length > 0
                onClicked: page.next()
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
            note: page.flow === "found" ? page.pair.message : ""
        }
    }

    Column {
        objectName: "tokenStep"
        visible: page.pair.supported && page.flow !== "paired" && page.hasChosen
        width: page.columnWidth
        StepText {
            number: 2
            title: "Paste an access token"
            detail: "In Home Assistant, open your profile's Security tab and create a long-lived access token."
        }
        Item {
            visible: tokenLink.visible
            width: 1
            height: 8
        }
        AbstractButton {
            id: tokenLink
            objectName: "tokenLink"
            visible: String(page.tokenPage).length > 0
            text: "Make a token in Home Assistant"
            hoverEnabled: true
            Accessible.role: Accessible.Link
            Accessible.name: text
            Accessible.onPressAction: tokenLink.clicked()
            ToolTip.text: String(page.tokenPage)
            ToolTip.visible: hovered
            onClicked: AddLightMetrics.openLink(page.tokenPage)
            contentItem: Label {
                text: tokenLink.text
                font.pixelSize: 12
                font.underline: tokenLink.hovered
                color: tokenLink.palette.link
                Accessible.ignored: true
            }
        }
        Item {
            width: 1
            height: 16
        }
        SubmittingField {
            id: tokenField
            objectName: "tokenField"
            width: 280
            echoMode: TextInput.Password
            placeholderText: "Long-lived access token"
            Accessible.name: "Long-lived access token"
            onAccepted: page.connect()
        }
        Row {
            spacing: 8
            StepButton {
                id: connectButton
                objectName: "connectButton"
                title: "Connect"
                busy: page.pair.busy
                prominent: true
                onTop: page.onTop
                enabled: !page.pair.busy && page.token.trim().length > 0
                onActivated: page.connect()
            }
            // Level with "Connect", below the step button's top spacing.
            Item {
                width: backButton.width
                height: connectButton.height
                Button {
                    id: backButton
                    objectName: "backButton"
                    anchors.bottom: parent.bottom
                    text: "Back"
                    onClicked: page.back()
                }
            }
        }
        StepStatus {
            objectName: "tokenStatus"
            error: page.flow === "failed" ? page.pair.message : ""
            note: page.flow === "connecting" ? page.pair.message : ""
        }
    }

    footer: HelpLinks {
        visible: page.flow !== "paired"
        brand: "homeassistant"
    }
}
