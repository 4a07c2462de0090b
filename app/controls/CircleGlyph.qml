// The label of a round button: a symbol of the app's set framed 16 × 16, the size of the flyout's
// round buttons' symbols.
import QtQuick
import Lumora.Controls

SymbolIcon {
    objectName: "symbol"
    width: 16
    height: 16
    Accessible.ignored: true
}
