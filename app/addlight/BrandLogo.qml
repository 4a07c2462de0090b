// A brand's mark; no logo images ship, so it is the display name's first letter.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Item {
    id: root

    required property string brand
    property real size: 24

    width: size
    height: size
    Accessible.ignored: true

    Label {
        anchors.fill: parent
        text: AddLightMetrics.initial(root.brand)
        font.pixelSize: Math.round(root.size * 0.7)
        font.bold: true
        verticalAlignment: Text.AlignVCenter
        Accessible.ignored: true
    }
}
