// The flyout's round button: the flyout button made circular, filled with the accent colour when
// `accent`, its label a 16 × 16 symbol of the app's set.
import QtQuick
import Lumora.Controls

FlyoutButton {
    id: root

    // The symbol's name in the app's set ("plus", "ellipsis", ...).
    property string symbol
    property bool accent: false

    circular: true
    tint: root.accent ? root.palette.highlight : null

    contentItem: Item {
        SymbolIcon {
            objectName: "symbol"
            anchors.centerIn: parent
            width: 16
            height: 16
            name: root.symbol
            color: root.palette.buttonText
            Accessible.ignored: true
        }
    }
}
