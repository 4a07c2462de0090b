// A link to one of the key guides; without the entry functions it falls back to the maker's
// support address, and without that it is left out.
import QtQuick
import Lumora.AddLight

Item {
    id: root

    required property TuyaPairStore pair
    required property AddLightNavigation navigation
    required property string title
    // "tuyaGuide" (with the form) or "tinyTuyaGuide".
    required property string page
    property TuyaPairForm form: null
    property real spacingAbove: 12
    readonly property url supportUrl: pair.supportsEntries ? "" : pair.supportUrl()
    readonly property bool shown: pair.supportsEntries || String(supportUrl).length > 0

    visible: shown
    width: link.implicitWidth
    height: shown ? link.implicitHeight + spacingAbove : 0

    TuyaLink {
        id: link
        objectName: "guideLink"
        y: root.spacingAbove
        text: root.title
        url: root.supportUrl
        onClicked: {
            if (root.pair.supportsEntries)
                root.navigation.push(root.page, "", root.form)
            else
                AddLightMetrics.openLink(root.supportUrl)
        }
    }
}
