// Pops the page it sits on; its shortcut (Alt+Left) belongs to the top page only.
import QtQuick
import QtQuick.Controls
import Lumora.Controls
import Lumora.AddLight

RoundButton {
    id: root

    required property AddLightNavigation navigation
    property bool onTop: true

    objectName: "backButton"
    width: 32
    height: 32
    ToolTip.text: "Back"
    ToolTip.visible: hovered
    Accessible.name: "Back"
    Accessible.onPressAction: root.navigation.back()
    onClicked: root.navigation.back()

    contentItem: Item {
        CircleGlyph {
            anchors.centerIn: parent
            name: "chevron.backward"
            color: root.palette.buttonText
        }
    }

    Shortcut {
        // Qt 6.4's qmllint does not know the StandardKey enumeration.
        // qmllint disable unqualified
        sequences: [StandardKey.Back]
        // qmllint enable unqualified
        enabled: root.onTop && root.enabled
        onActivated: root.navigation.back()
    }
}
