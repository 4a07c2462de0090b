// A pop-up picker whose first entry stands for no choice and is followed by a divider, then the
// choices. The divider is drawn under the first entry and is no entry itself, so no key, highlight
// or click can make it the value. `chosenText` is the choice shown (none when it is not among
// `choices`); `choice` the place of the entry shown among `choices`, -1 for none.
import QtQuick
import QtQuick.Controls

ComboBox {
    id: root

    required property string noneTitle
    property var choices: []
    property string chosenText: ""
    // Entries are named this, followed by their index (the entry for none is 0).
    property string entryName: "entry"
    readonly property int choice: currentIndex >= 1 ? currentIndex - 1 : -1
    signal picked(int choice)

    model: {
        const entries = [root.noneTitle]
        for (const choice of root.choices)
            entries.push(choice)
        return entries
    }
    currentIndex: root.shownIndex()
    // A new list puts a ComboBox back on its first entry; the chosen one stays shown.
    onModelChanged: root.currentIndex = Qt.binding(root.shownIndex)
    onActivated: index => root.picked(index - 1)

    function shownIndex(): int {
        return root.choices.indexOf(root.chosenText) + 1
    }

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property string modelData
        readonly property real dividerHeight: index === 0 ? 9 : 0
        objectName: root.entryName + index
        width: root.width
        bottomInset: entry.dividerHeight
        bottomPadding: entry.verticalPadding + entry.dividerHeight
        text: modelData
        highlighted: root.highlightedIndex === index
        background: Rectangle {
            color: entry.highlighted ? entry.palette.highlight : "transparent"
        }

        Rectangle {
            objectName: "divider"
            visible: entry.index === 0
            y: entry.height - entry.dividerHeight / 2
            width: entry.width
            height: 1
            color: entry.palette.mid
        }
        // A click on the divider picks nothing.
        MouseArea {
            enabled: entry.index === 0
            y: entry.height - entry.dividerHeight
            width: entry.width
            height: entry.dividerHeight
        }
    }
}
