// A pop-up picker whose first entry stands for no choice and is followed by a divider, then the
// choices. `chosenText` is the choice shown (none when it is not among `choices`); `choice` the
// place of the entry shown among `choices`, -1 for none.
import QtQuick
import QtQuick.Controls

ComboBox {
    id: root

    required property string noneTitle
    property var choices: []
    property string chosenText: ""
    // Entries are named this, followed by their index (the divider is 1).
    property string entryName: "entry"
    readonly property int choice: currentIndex >= 2 ? currentIndex - 2 : -1
    signal picked(int choice)

    model: {
        const entries = [root.noneTitle, ""]
        for (const choice of root.choices)
            entries.push(choice)
        return entries
    }
    currentIndex: {
        const at = root.choices.indexOf(root.chosenText)
        return at >= 0 ? at + 2 : 0
    }
    onActivated: index => root.picked(index >= 2 ? index - 2 : -1)

    delegate: ItemDelegate {
        id: entry
        required property int index
        required property string modelData
        objectName: root.entryName + index
        width: root.width
        height: index === 1 ? 9 : implicitHeight
        enabled: index !== 1
        text: modelData
        highlighted: root.highlightedIndex === index
        Accessible.ignored: index === 1
        background: Rectangle {
            color: entry.highlighted ? entry.palette.highlight : "transparent"
            Rectangle {
                visible: entry.index === 1
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: 1
                color: entry.palette.mid
            }
        }
    }
}
