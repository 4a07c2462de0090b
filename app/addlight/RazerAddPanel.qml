// The Razer page: find a reset Key Light Chroma over Bluetooth, pick a 2.4 GHz network it sees and
// type its password; the engine puts the light on that network. The password lives only in this
// page's masked field until it goes to the engine.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    readonly property RazerPairStore pair: RazerPairStore
    // "find", "detected", "wifi" or "sent".
    property string step: "find"
    property string ssid: ""
    property alias wifiPassword: passwordField.text
    readonly property string lightName: pair.foundName.length > 0 ? pair.foundName
                                                                   : "Razer Key Light Chroma"
    readonly property string sentStep: pair.busy ? "joining"
                                                 : pair.error.length > 0 ? "failed" : "paired"

    function finish() {
        page.step = "sent"
        page.pair.provision(page.ssid, page.wifiPassword)
    }

    // Only a change moves on: a name left from before the page was built does not.
    Connections {
        target: page.pair
        function onFoundNameChanged() {
            if (page.step === "find" && page.pair.foundName.length > 0)
                page.step = "detected"
        }
    }

    PageHeader {
        caption: "Pair a new light"
        brand: "razer"
        title: "Razer"
    }

    Column {
        objectName: "findStep"
        visible: page.step === "find"
        width: page.columnWidth
        StepText {
            number: 1
            title: "Find your light"
            detail: "Hold the light's Reset button for about 3 seconds until it flashes blue, then scan."
        }
        StepButton {
            objectName: "startButton"
            title: "Start"
            busy: page.pair.busy
            prominent: true
            onTop: page.onTop && page.step === "find"
            accessibleName: "Scan for Razer lights"
            onActivated: page.pair.scan()
        }
        StepStatus {
            objectName: "findStatus"
            error: page.pair.error
        }
    }

    Column {
        objectName: "detectedStep"
        visible: page.step === "detected"
        width: page.columnWidth
        StepText {
            number: 2
            title: "Light detected"
            detail: "Your " + page.lightName
                    + " has been detected successfully. Click “Continue” to complete the pairing process."
        }
        StepButton {
            objectName: "continueButton"
            title: "Continue"
            prominent: true
            onTop: page.onTop && page.step === "detected"
            onActivated: page.step = "wifi"
        }
    }

    Column {
        objectName: "wifiStep"
        visible: page.step === "wifi"
        width: page.columnWidth
        StepText {
            number: 3
            title: "Enter your Wi-Fi details"
            detail: "Choose your 2.4 GHz Wi-Fi network and enter its password."
        }
        Column {
            topPadding: 24
            spacing: 12
            anchors.horizontalCenter: parent.horizontalCenter
            DividedPicker {
                id: networkPicker
                objectName: "networkPicker"
                entryName: "networkEntry"
                visible: page.pair.networks.length > 0
                width: 240
                noneTitle: "Select Wi-Fi network…"
                choices: page.pair.networks
                chosenText: page.ssid
                Accessible.name: "Wi-Fi network"
                onPicked: choice => page.ssid = choice >= 0 ? page.pair.networks[choice] : ""
            }
            TextField {
                objectName: "networkField"
                visible: page.pair.networks.length === 0
                width: 240
                text: page.ssid
                placeholderText: "Wi-Fi network name"
                Accessible.name: "Wi-Fi network name"
                onTextEdited: page.ssid = text
            }
            TextField {
                id: passwordField
                objectName: "passwordField"
                width: 240
                echoMode: TextInput.Password
                placeholderText: "Password"
                Accessible.name: "Password"
            }
        }
        StepButton {
            objectName: "finishButton"
            title: "Finish"
            busy: page.pair.busy
            prominent: true
            onTop: page.onTop && page.step === "wifi"
            enabled: !page.pair.busy && page.ssid.length > 0
            accessibleName: "Pair the Razer light"
            onActivated: page.finish()
        }
    }

    Column {
        objectName: "sentStep"
        visible: page.step === "sent" && page.sentStep !== "paired"
        width: page.columnWidth
        StepText {
            objectName: "sentText"
            number: 3
            title: page.sentStep === "joining" ? "Joining your Wi-Fi" : "Couldn't join your Wi-Fi"
            detail: page.sentStep === "joining"
                    ? "Sending the details to your " + page.lightName + " and waiting for it to join."
                    : page.pair.error
        }
        StepStatus {
            busy: page.sentStep === "joining"
        }
        StepButton {
            objectName: "tryAgainButton"
            visible: page.sentStep === "failed"
            title: "Try again"
            prominent: true
            onTop: page.onTop && page.step === "sent"
            onActivated: page.step = "wifi"
        }
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.step === "sent" && page.sentStep === "paired"
        navigation: page.navigation
        onTop: page.onTop && visible
        name: page.pair.pairedName.length > 0 ? page.pair.pairedName : "Razer Key Light Chroma"
    }

    footer: HelpLinks {
        visible: page.step === "find" || page.step === "detected"
        brand: "razer"
    }
}
