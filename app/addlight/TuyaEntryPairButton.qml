// "Pair" (or "Pair again" for a light the engine knows) for the chosen entry, then the pair
// status; only the status while nothing is chosen.
import QtQuick
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    property real spacingAbove: 24
    property bool onTop: true

    width: parent ? parent.width : 280

    StepButton {
        objectName: "entryPairButton"
        visible: root.form.hasChosenEntry
        title: root.form.chosenEntryPaired ? "Pair again" : "Pair"
        busy: root.pair.state === 3
        prominent: true
        spacingAbove: root.spacingAbove
        onTop: root.onTop && visible
        onActivated: root.form.pairChosen()
    }
    TuyaPairStatus {
        pair: root.pair
    }
}
