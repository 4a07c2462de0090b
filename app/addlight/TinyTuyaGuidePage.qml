// "Get the key with tinytuya": how the outside tool writes the devices.json the pairing page reads.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

AddLightPage {
    id: page

    scrolls: true
    columnWidth: 480

    PageHeader {
        caption: "Smart Life"
        title: "Get the key with tinytuya"
    }
    Label {
        topPadding: 12
        width: page.columnWidth
        font.pixelSize: 13
        wrapMode: Text.WordWrap
        text: "Install tinytuya with pip install tinytuya, then run python -m tinytuya wizard. Follow the prompts to save devices.json with your lights' local keys."
    }
}
