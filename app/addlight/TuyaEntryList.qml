// One list of importable lights: a card of rows, the chosen row scrolled to the top a turn after
// the choice; rows of lights paired here are disabled. Disabled while a light is connecting.
import QtQuick
import Lumora.AddLight

Item {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    // "cloud", "paste" or "file".
    required property string list
    required property var entries
    required property string chosenId
    // Negative: 141 points from three entries on, else the rows' own height.
    property real scrollHeight: -1

    width: 280
    height: visible ? card.height + 12 : 0
    enabled: root.pair.state !== 3

    function scrollToChosen() {
        if (root.chosenId.length === 0)
            return
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row !== null && root.entries[i].devId === root.chosenId) {
                card.contentY = Math.max(0, Math.min(row.y, card.contentHeight - card.height))
                return
            }
        }
    }

    // qmllint disable type
    onChosenIdChanged: Qt.callLater(root.scrollToChosen)
    Component.onCompleted: Qt.callLater(root.scrollToChosen)
    // qmllint enable type

    ChoiceCard {
        id: card
        objectName: "entryCard"
        y: 12
        width: 280
        scrollHeight: root.scrollHeight >= 0 ? root.scrollHeight
                                             : (root.entries.length > 2 ? 141 : -1)

        Repeater {
            id: rows
            model: root.entries

            Column {
                id: entryRow
                required property var modelData
                required property int index
                width: 280

                RowDivider {
                    visible: entryRow.index > 0
                }
                ChoiceRow {
                    objectName: "entryRow"
                    symbol: "lightbulb"
                    title: entryRow.modelData.name.length > 0 ? entryRow.modelData.name
                                                              : entryRow.modelData.devId
                    detail: root.form.entryDetail(entryRow.modelData)
                    selection: root.chosenId === entryRow.modelData.devId ? "selected"
                                                                           : "unselected"
                    enabled: root.form.pairedHere.indexOf(entryRow.modelData.devId) < 0
                    onClicked: root.form.choose(root.list, entryRow.modelData.devId)
                }
            }
        }
    }
}
