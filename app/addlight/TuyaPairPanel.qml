// The Smart Life pairing page: the cloud codes when the engine can ask the Tuya cloud, else a
// tab bar over typing the key, pasting tinytuya's entry and opening its devices.json. Showing
// the page starts a search of the network; leaving it cancels the engine's pairing and find.
import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Lumora.AddLight

AddLightPage {
    id: page

    required property TuyaPairStore pair
    property TuyaPairForm form: TuyaPairForm {
        store: page.pair
    }
    readonly property bool paired: pair.state === 4
    readonly property var tabs: ["manual", "paste", "file"]

    scrolls: true
    columnWidth: 480

    footer: [
        HelpLinks {
            visible: !page.paired
            brand: "tuya"
            support: false
        }
    ]

    // The focus moves a turn later, once the fields it wants are on screen.
    function takeFocusRequest() {
        if (!page.form.focusesAccessId)
            return
        page.form.focusesAccessId = false
        // qmllint disable type
        Qt.callLater(cloudTab.focusAccessId)
        // qmllint enable type
    }

    Component.onCompleted: {
        if ((page.pair.state === 0 || page.paired) && page.pair.pairingAvailable)
            page.pair.search()
        page.form.focusesAccessId = page.form.tab === "cloud"
        page.takeFocusRequest()
    }
    Component.onDestruction: {
        page.pair.cancel()
        page.pair.cloudCancel()
    }

    Connections {
        target: page.pair
        function onCandidatesChanged() {
            if (page.form.devId.trim().length === 0) {
                const free = page.pair.candidates.find(c => !c.paired && !c.unsupported)
                if (free !== undefined)
                    page.form.devId = free.devId
            }
            page.form.reread()
        }
        function onStateChanged() { page.form.reread() }
        function onCloudFindsEndedChanged() { page.form.cloudChanged() }
        function onCloudOutcomeChanged() { page.form.cloudChanged() }
    }
    Connections {
        target: page.form
        function onChanged() {
            page.takeFocusRequest()
            if (page.form.picking && !chooser.visible)
                chooser.open()
        }
    }

    PageHeader {
        caption: "Pair a new light"
        brand: "tuya"
        title: "Smart Life"
    }
    Item {
        visible: page.form.showsTabs && page.pair.supportsEntries && !page.paired
        width: tabBar.implicitWidth
        height: visible ? tabBar.implicitHeight + 16 : 0
        TabBar {
            id: tabBar
            objectName: "tabBar"
            y: 16
            currentIndex: page.tabs.indexOf(page.form.tab)
            onCurrentIndexChanged: if (currentIndex >= 0) page.form.tab = page.tabs[currentIndex]
            TabButton {
                text: "Enter manually"
                width: implicitWidth
            }
            TabButton {
                text: "Paste from tinytuya"
                width: implicitWidth
            }
            TabButton {
                text: "Open devices.json"
                width: implicitWidth
            }
        }
    }
    Column {
        objectName: "steps"
        width: 280

        StepText {
            objectName: "unsupported"
            visible: !page.pair.pairingAvailable
            detail: "This version of Lumora doesn't support Smart Life."
        }
        PairedStep {
            objectName: "pairedStep"
            visible: page.pair.pairingAvailable && page.paired
            navigation: page.navigation
            name: page.pair.pairedName.length > 0 ? page.pair.pairedName : "Smart Life light"
            offersAnother: true
            onTop: page.onTop && visible
            onPairAnother: page.form.pairAnother(true)
        }
        TuyaCloudTab {
            id: cloudTab
            objectName: "cloudTab"
            visible: page.pair.pairingAvailable && !page.paired && page.form.tab === "cloud"
            pair: page.pair
            form: page.form
            navigation: page.navigation
            onTop: page.onTop && visible
        }
        TuyaManualTab {
            objectName: "manualTab"
            visible: page.pair.pairingAvailable && !page.paired && page.form.tab === "manual"
            pair: page.pair
            form: page.form
            navigation: page.navigation
            onTop: page.onTop && visible
        }
        TuyaPasteTab {
            objectName: "pasteTab"
            visible: page.pair.pairingAvailable && !page.paired && page.form.tab === "paste"
            pair: page.pair
            form: page.form
            navigation: page.navigation
            onTop: page.onTop && visible
        }
        TuyaFileTab {
            objectName: "fileTab"
            visible: page.pair.pairingAvailable && !page.paired && page.form.tab === "file"
            pair: page.pair
            form: page.form
            navigation: page.navigation
            onTop: page.onTop && visible
        }
    }

    FileDialog {
        id: chooser
        objectName: "fileChooser"
        title: "Open devices.json"
        fileMode: FileDialog.OpenFile
        nameFilters: ["JSON files (*.json)"]
        onAccepted: {
            page.form.picking = false
            page.form.open(chooser.selectedFile)
        }
        onRejected: page.form.picking = false
    }
}
