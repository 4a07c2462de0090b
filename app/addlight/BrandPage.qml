// A maker's page: the one its area registered, else the brand's header alone.
import QtQuick
import Lumora.AddLight

Item {
    id: root

    required property AddLightNavigation navigation
    required property string brand
    property bool onTop: true
    readonly property url makerPage: AddLightMetrics.brandPage(brand)

    width: 640
    height: 520

    Loader {
        id: maker
        anchors.fill: parent
        active: String(root.makerPage).length > 0
        Component.onCompleted: if (active)
            maker.setSource(root.makerPage, {navigation: root.navigation})
    }
    Binding {
        target: maker.item
        property: "onTop"
        value: root.onTop
        when: maker.item !== null
    }

    // Disabled too while a maker page shows: a hidden back button's shortcut would still answer,
    // and two of them make Alt+Left ambiguous, so neither goes back.
    AddLightPage {
        visible: !maker.active
        enabled: !maker.active
        navigation: root.navigation
        onTop: root.onTop
        PageHeader {
            objectName: "brandHeader"
            brand: root.brand
            title: AddLightMetrics.displayName(root.brand)
        }
    }
}
