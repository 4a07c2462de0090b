// The manual way: a light heard on the network, or its device ID typed, then its local key and
// optionally its address and a name.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    required property AddLightNavigation navigation
    property bool onTop: true
    readonly property bool canPair: form.devId.trim().length > 0 && form.key.trim().length > 0
                                    && pair.state !== 3

    width: 280

    function connect() {
        if (root.form.devId.trim().length > 0 && root.form.key.trim().length > 0)
            root.form.pairManual()
    }

    StepText {
        detail: "Choose your light, or enter its device ID. Then paste its local key."
    }
    StepStatus {
        objectName: "searchStatus"
        busy: root.pair.state === 1
        note: root.pair.state === 1 || root.pair.state === 2 ? root.pair.message : ""
    }
    Item {
        visible: root.pair.candidates.length > 0
        width: 280
        height: visible ? candidateCard.height + 12 : 0
        ChoiceCard {
            id: candidateCard
            objectName: "candidateCard"
            y: 12
            width: 280
            enabled: !root.pair.busy
            scrollHeight: root.pair.candidates.length >= 3 ? 141 : -1

            Repeater {
                model: root.pair.candidates
                Column {
                    id: candidateRow
                    required property var modelData
                    required property int index
                    width: 280
                    RowDivider {
                        visible: candidateRow.index > 0
                    }
                    ChoiceRow {
                        objectName: "candidateRow"
                        symbol: "lightbulb"
                        title: candidateRow.modelData.devId
                        detail: root.form.candidateDetail(candidateRow.modelData)
                        selection: root.form.devId.trim() === candidateRow.modelData.devId
                                   ? "selected" : "unselected"
                        enabled: !candidateRow.modelData.unsupported
                        onClicked: root.form.devId = candidateRow.modelData.devId
                    }
                }
            }
        }
    }
    Item {
        width: 280
        height: searchAgain.implicitHeight + 12
        Button {
            id: searchAgain
            objectName: "searchAgainButton"
            y: 12
            text: "Search again"
            enabled: !root.pair.busy
            onClicked: root.pair.search()
        }
    }
    Item {
        width: 280
        height: 17
        Rectangle {
            y: 16
            width: 280
            height: 1
            color: Qt.rgba(root.palette.windowText.r, root.palette.windowText.g,
                           root.palette.windowText.b, 0.15)
        }
    }
    Column {
        topPadding: 16
        spacing: 8
        width: 280
        SubmittingField {
            objectName: "devIdField"
            width: 280
            placeholderText: "Device ID"
            Accessible.name: "Device ID"
            text: root.form.devId
            onTextEdited: root.form.devId = text
            onAccepted: root.connect()
        }
        SubmittingField {
            objectName: "keyField"
            width: 280
            placeholderText: "Local key (16 characters)"
            Accessible.name: "Local key (16 characters)"
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            text: root.form.key
            onTextEdited: root.form.key = text
            onAccepted: root.connect()
        }
        TuyaGuideLink {
            pair: root.pair
            navigation: root.navigation
            form: root.form
            title: "How do I get the local key?"
            page: "tuyaGuide"
            spacingAbove: 0
        }
        SubmittingField {
            objectName: "addressField"
            width: 280
            placeholderText: "IP address (optional)"
            Accessible.name: "IP address (optional)"
            text: root.form.address
            onTextEdited: root.form.address = text
            onAccepted: root.connect()
        }
        SubmittingField {
            objectName: "manualNameField"
            width: 280
            placeholderText: "Name (optional)"
            Accessible.name: "Name (optional)"
            text: root.form.name
            onTextEdited: root.form.name = text
            onAccepted: root.connect()
        }
    }
    StepButton {
        objectName: "manualPairButton"
        title: "Pair"
        busy: root.pair.state === 3
        prominent: true
        onTop: root.onTop && root.visible
        enabled: root.canPair
        onActivated: root.connect()
    }
    TuyaPairStatus {
        pair: root.pair
    }
}
