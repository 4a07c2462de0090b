// The lighting step's strip of ready-made looks: a sideways row of look cards. A card reports
// its look and key side; the strip brings it into view and passes them on. A look that starts
// applying is brought into view once.
import QtQuick
import QtQuick.Controls
import Lumora.Flyout
import Lumora.Stores

Item {
    id: root

    property var cards: []
    property real inset: 16
    signal choose(string lookId, int side)

    readonly property string applyingId: {
        for (let i = 0; i < root.cards.length; ++i) {
            if (root.cards[i].isApplying) return root.cards[i].id
        }
        return ""
    }
    property bool appeared: false

    height: 69
    implicitHeight: 69
    Accessible.role: Accessible.List
    Accessible.name: "Looks"

    function bringIntoView(lookId) {
        for (let i = 0; i < root.cards.length; ++i) {
            if (root.cards[i].id === lookId) list.positionViewAtIndex(i, ListView.Contain)
        }
    }

    onApplyingIdChanged: {
        if (root.appeared && root.applyingId !== "") root.bringIntoView(root.applyingId)
    }
    Component.onCompleted: root.appeared = true

    ListView {
        id: list
        objectName: "presetList"
        anchors.fill: parent
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: root.inset
        rightMargin: root.inset
        boundsBehavior: Flickable.StopAtBounds
        model: root.cards
        // A flick stops at once, without a glide, while the desktop asks for reduced motion.
        Binding on flickDeceleration {
            when: ReduceMotion.on
            value: 100000
            restoreMode: Binding.RestoreBindingOrValue
        }

        delegate: LookCard {
            required property var modelData
            y: 3
            card: modelData
            onChoose: (side) => {
                root.bringIntoView(modelData.id)
                root.choose(modelData.id, side)
            }
        }
    }

    PresetWheelInput {
        objectName: "presetWheel"
        anchors.fill: parent
        target: list
    }
}
