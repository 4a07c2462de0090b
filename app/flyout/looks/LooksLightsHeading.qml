// The lights step's heading beside the small camera picture.
import QtQuick
import QtQuick.Controls

Column {
    spacing: 4

    Label {
        objectName: "lightsTitle"
        width: parent.width
        text: "Choose your lights"
        font.pixelSize: 15
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        width: parent.width
        text: "Uncheck a light to turn it off and skip it."
        wrapMode: Text.Wrap
        font.pixelSize: 12
        color: palette.placeholderText
    }
}
