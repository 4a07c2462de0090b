// Under an entry list: the tinytuya guide link, the name the light gets and the pair button
// with the pair status.
import QtQuick
import QtQuick.Controls
import Lumora.AddLight

Column {
    id: root

    required property TuyaPairStore pair
    required property TuyaPairForm form
    required property AddLightNavigation navigation
    // "paste" or "file".
    required property string list
    property bool onTop: true

    width: 280

    TuyaGuideLink {
        pair: root.pair
        navigation: root.navigation
        title: "How do I get it?"
        page: "tinyTuyaGuide"
    }
    Item {
        width: 280
        height: 8
    }
    SubmittingField {
        objectName: root.list + "NameField"
        width: 280
        placeholderText: "Name (optional)"
        Accessible.name: "Name (optional)"
        text: root.list === "paste" ? root.form.pasteName : root.form.fileName
        onTextEdited: {
            if (root.list === "paste")
                root.form.pasteName = text
            else
                root.form.fileName = text
        }
        onAccepted: if (root.form.hasChosenEntry) root.form.pairChosen()
    }
    TuyaEntryPairButton {
        pair: root.pair
        form: root.form
        onTop: root.onTop
    }
}
