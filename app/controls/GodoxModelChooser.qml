// The searchable list of Godox models over a chooser (GodoxModelChooser in C++): the search
// keeps the keyboard focus, the arrow keys move the selection through the rows shown, and the
// list scrolls to keep it in view. Where the owner takes a choice, Return in the search and a
// click on a row also choose.
import QtQuick
import Lumora.Controls
import QtQuick.Controls

Column {
    id: root

    property GodoxModels chooser: null
    property real listHeight: 260
    property bool choosesOnSubmit: false
    signal chosen()

    function focusSearch() { search.forceActiveFocus() }
    function submit(event) {
        if (root.choosesOnSubmit) root.chosen()
        else event.accepted = false
    }

    spacing: 8

    TextField {
        id: search
        objectName: "modelSearch"
        width: root.width
        placeholderText: "Search models"
        Accessible.name: "Search models"
        onTextChanged: if (root.chooser && root.chooser.query !== text) root.chooser.query = text
        Keys.onUpPressed: if (root.chooser) root.chooser.move(-1)
        Keys.onDownPressed: if (root.chooser) root.chooser.move(1)
        Keys.onReturnPressed: (event) => root.submit(event)
        Keys.onEnterPressed: (event) => root.submit(event)
    }
    // Each opening starts with an empty search.
    onChooserChanged: search.text = root.chooser ? root.chooser.query : ""

    ListView {
        id: list
        objectName: "modelList"
        width: root.width
        height: root.listHeight
        clip: true
        model: root.chooser
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}
        Accessible.role: Accessible.List
        Accessible.name: "Light model"

        Rectangle {
            parent: list
            anchors.fill: parent
            z: -1
            color: palette.base
            border.width: 1
            border.color: palette.mid
        }

        delegate: Rectangle {
            id: entry
            required property int index
            required property string title
            required property string summary
            readonly property bool selected: root.chooser !== null
                                             && entry.index === root.chooser.selectedRow

            objectName: "model-" + entry.title
            width: ListView.view.width
            height: lines.implicitHeight + 4
            color: entry.selected ? palette.highlight : "transparent"
            Accessible.role: Accessible.ListItem
            Accessible.name: entry.title + (entry.summary !== "" ? ", " + entry.summary : "")
            Accessible.selected: entry.selected
            Accessible.onPressAction: entry.choose()
            function choose() {
                root.chooser.pick(entry.index)
                if (root.choosesOnSubmit) root.chosen()
            }

            Column {
                id: lines
                x: 6
                y: 2
                width: entry.width - 12
                spacing: 1
                Text {
                    width: parent.width
                    text: entry.title
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    color: entry.selected ? palette.highlightedText : palette.text
                }
                Text {
                    width: parent.width
                    text: entry.summary
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    color: entry.selected ? palette.highlightedText : palette.placeholderText
                }
            }
            TapHandler { onTapped: entry.choose() }
        }
    }

    Connections {
        target: root.chooser
        function onScrollRequested(row, anchor) {
            const mode = anchor === 1 ? ListView.Center
                       : anchor === 2 ? ListView.Beginning : ListView.Contain
            Qt.callLater(() => list.positionViewAtIndex(row, mode))
        }
    }
}
