// The integrations page: the agent bridge and the Stream Deck plug-in.
import QtQuick
import QtQuick.Controls

Column {
    spacing: 24
    Label {
        width: 360
        wrapMode: Text.WordWrap
        font.pixelSize: 26
        font.bold: true
        text: "Integrations"
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Label {
        width: 360
        wrapMode: Text.WordWrap
        text: "Turn on what you use, or set it up later in Settings."
        Accessible.name: text
    }
}
