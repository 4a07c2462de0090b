// The last step of a pairing: the light's name, "Finish" (closes the window) and, when the page
// offers it, "Pair another light".
import QtQuick
import Lumora.AddLight

Column {
    id: root

    required property AddLightNavigation navigation
    required property string name
    property bool offersAnother: false
    property bool onTop: true
    signal pairAnother

    width: parent ? parent.width : 280

    StepText {
        title: "Light paired"
        detail: root.name + " will appear in your lights list."
    }
    Row {
        spacing: 8
        StepButton {
            title: "Finish"
            prominent: true
            onTop: root.onTop
            onActivated: root.navigation.closeWindow()
        }
        StepButton {
            visible: root.offersAnother
            title: "Pair another light"
            onActivated: root.pairAnother()
        }
    }
}
