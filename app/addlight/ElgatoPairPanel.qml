// The Elgato page: moves a new or reset light from its own set-up network onto the user's Wi-Fi.
// The user joins the light's network in the system's Wi-Fi settings; the engine finds the light,
// sends it the network's name and password, and waits for it there. The password lives only in
// this page's masked field until it goes to the engine. Leaving the page cancels the set-up.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    readonly property ElgatoSetupStore setup: ElgatoSetupStore
    readonly property string flow: setup.state
    property alias ssid: ssidField.text
    property alias passphrase: passphraseField.text

    function stepTitle(): string {
        switch (page.flow) {
        case "searching": return "Join the light's Wi-Fi"
        case "found": return "Enter your Wi-Fi details"
        case "provisioning": return "Sending Wi-Fi details"
        case "waitingToJoin": return "Rejoin your Wi-Fi"
        case "failed": return "Not paired yet"
        }
        return ""
    }
    function stepDetail(): string {
        switch (page.flow) {
        case "searching":
            return "In your Wi-Fi settings, join the light's network, named like “Elgato Key Light Neo A82F”. Choose it from the list, not New Accessory."
        case "found":
            return "Found " + (page.setup.message.length > 0 ? page.setup.message : "an Elgato light")
                   + ". Enter the Wi-Fi network it should join."
        case "provisioning":
            return "Sending the details to the light…"
        case "waitingToJoin":
            // The page's own network name: the engine does not say which one it sent.
            return "Sent. The light is moving to "
                   + (page.ssid.length > 0 ? page.ssid : "your Wi-Fi network")
                   + ". Rejoin it from your Wi-Fi settings."
        case "failed":
            return page.setup.message
        }
        return "Lights already on your Wi-Fi, including ones set up in Elgato Control Center, appear in your lights list automatically. A new light creates its own Wi-Fi network for setup. To move a light to a different network, first hold its recessed Reset button for 10 seconds until it flashes three times."
    }

    Component.onDestruction: setup.cancel()

    PageHeader {
        caption: "Pair a new light"
        brand: "elgato"
        title: "Elgato"
    }
    StepText {
        objectName: "unsupportedText"
        visible: !page.setup.supported
        detail: "This version of Lumora can't set up a new Elgato light. Lights already on your network still appear automatically."
    }

    Column {
        objectName: "setupStep"
        visible: page.setup.supported && page.flow !== "joined"
        width: page.columnWidth
        StepText {
            objectName: "stepText"
            title: page.stepTitle()
            detail: page.stepDetail()
        }
        StepButton {
            objectName: "scanButton"
            visible: page.flow === "idle"
            title: "Scan"
            accessibleName: "Start setting up a new Elgato light"
            prominent: true
            onTop: page.onTop
            onActivated: page.setup.start()
        }
        StepStatus {
            visible: page.flow === "searching" || page.flow === "provisioning"
                     || page.flow === "waitingToJoin"
            busy: true
            note: page.flow === "searching" ? "Looking for the light…"
                : page.flow === "waitingToJoin" ? "Waiting for the light…" : ""
        }
        Column {
            objectName: "credentials"
            visible: page.flow === "found"
            topPadding: 24
            spacing: 12
            anchors.horizontalCenter: parent.horizontalCenter
            TextField {
                id: ssidField
                objectName: "ssidField"
                width: 240
                placeholderText: "Wi-Fi network name"
                Accessible.name: "Wi-Fi network name"
            }
            TextField {
                id: passphraseField
                objectName: "passphraseField"
                width: 240
                echoMode: TextInput.Password
                placeholderText: "Password"
                Accessible.name: "Password"
            }
        }
        StepButton {
            objectName: "continueButton"
            visible: page.flow === "found"
            title: "Continue"
            accessibleName: "Send the Wi-Fi details to the Elgato light"
            prominent: true
            onTop: page.onTop
            // The name goes untrimmed; an empty password is an open network.
            enabled: page.ssid.length > 0
            onActivated: page.setup.provision(page.ssid, page.passphrase)
        }
        StepButton {
            objectName: "cancelButton"
            visible: page.flow === "searching" || page.flow === "waitingToJoin"
            title: "Cancel"
            onTop: page.onTop
            onActivated: page.setup.cancel()
        }
        StepButton {
            objectName: "tryAgainButton"
            visible: page.flow === "failed"
            title: "Try again"
            prominent: true
            onTop: page.onTop
            onActivated: page.setup.start()
        }
    }

    PairedStep {
        objectName: "pairedStep"
        visible: page.setup.supported && page.flow === "joined"
        navigation: page.navigation
        onTop: page.onTop
        name: page.setup.message.length > 0 ? page.setup.message : "Elgato light"
    }

    footer: HelpLinks {
        visible: page.flow !== "joined"
        brand: "elgato"
    }
}
