// A step's button with its spinner; a prominent one is the top page's default for Return.
import QtQuick
import QtQuick.Controls

Row {
    id: root

    required property string title
    // What a screen reader calls the button, when it says more than the title.
    property string accessibleName: title
    property bool busy: false
    property bool prominent: false
    property color color: palette.highlight
    property real spacingAbove: 24
    property bool onTop: true
    signal activated

    topPadding: spacingAbove
    spacing: 8
    enabled: !busy

    Button {
        id: button
        objectName: "stepButton"
        text: root.title
        highlighted: root.prominent
        palette.highlight: root.color
        Accessible.name: root.accessibleName
        Accessible.onPressAction: root.activated()
        onClicked: root.activated()
    }
    BusyIndicator {
        visible: root.busy
        running: root.busy
        width: 20
        height: 20
        anchors.verticalCenter: button.verticalCenter
        Accessible.name: "Working"
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.prominent && root.onTop && button.enabled && button.visible
        onActivated: root.activated()
    }
}
