// The Lights pane's list of lights and folders, in the navigator's order: a folder's header, its
// members, and lights of their own, each on its slice of card. It reports the height its content
// wants; the flyout decides how much of it shows.
import QtQuick
import QtQuick.Controls

ListView {
    id: root

    // The flyout's model: the light objects and the folder actions.
    required property QtObject flyout
    property bool scrolls: true
    signal contentHeightReported(real height, bool animated)
    // A row's effects button: the picker opens under `anchor`.
    signal effectsRequested(QtObject light, Item anchor)

    objectName: "lightList"
    clip: true
    interactive: root.scrolls
    boundsBehavior: Flickable.StopAtBounds
    topMargin: 8
    bottomMargin: 8
    ScrollBar.vertical: ScrollBar { policy: root.scrolls ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }
    Accessible.role: Accessible.List
    Accessible.name: "Lights"

    onContentHeightChanged: root.contentHeightReported(root.contentHeight + 16, true)
    Component.onCompleted: root.contentHeightReported(root.contentHeight + 16, false)

    delegate: Loader {
        id: row
        required property string rowId
        required property bool isGroup
        required property string name
        required property int memberCount
        required property bool collapsed
        required property bool member
        required property string segment
        objectName: "row-" + rowId
        x: 8
        width: ListView.view.width - 16
        // A row whose light is gone (the list is about to be rebuilt) shows nothing.
        sourceComponent: isGroup ? folderRow
                                 : root.flyout.lightsGeneration >= 0 && root.flyout.lightFor(rowId)
                                   ? lightRow : null

        Component {
            id: folderRow
            FolderHeader {
                width: row.width
                name: row.name
                memberCount: row.memberCount
                collapsed: row.collapsed
                segment: row.segment
                light: root.flyout.lightsGeneration >= 0 ? root.flyout.groupLightFor(row.rowId)
                                                         : null
                entry: root.flyout.entry
                onToggleCollapse: root.flyout.toggleCollapse(row.rowId)
                onRename: (name) => root.flyout.renameGroup(row.rowId, name)
                onUngroup: root.flyout.ungroup(row.rowId)
                effects: root.flyout.effects
                onEffectsRequested: (anchor) => root.effectsRequested(light, anchor)
            }
        }
        Component {
            id: lightRow
            LightRow {
                width: row.width
                light: root.flyout.lightsGeneration >= 0 ? root.flyout.lightFor(row.rowId) : null
                entry: root.flyout.entry
                member: row.member
                segment: row.segment
                iconsShown: root.flyout.iconsShown === true
                effects: root.flyout.effects
                onEffectsRequested: (anchor) => root.effectsRequested(light, anchor)
            }
        }
    }
}
