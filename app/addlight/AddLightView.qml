// The add-light window's content: the hub with the pushed pages over it. A covered page sits
// one window width to the left (or, under reduce motion, in place and transparent), shows only
// while a slide runs, and takes no clicks and no screen-reader focus.
import QtQuick
import Lumora.Stores
import Lumora.AddLight

Item {
    id: root

    required property AddLightNavigation navigation
    required property NetworkSubnetStore subnets
    required property SidusStore sidus
    property bool reduceMotion: false

    width: 640
    height: 520
    clip: true

    Rectangle {
        anchors.fill: parent
        color: root.palette.window
    }

    Repeater {
        model: root.navigation.depth + 1

        Item {
            id: slot

            required property int index
            readonly property var place: root.navigation.placement(
                index, root.navigation.depth + 1, root.navigation.sliding, root.reduceMotion)
            readonly property var page: index > 0 ? root.navigation.pages[index - 1] : ({})

            objectName: "page" + index
            width: 640
            height: 520
            x: place.x
            opacity: place.opacity
            enabled: place.enabled
            Accessible.ignored: !place.enabled

            Behavior on x {
                enabled: !root.reduceMotion
                NumberAnimation {
                    duration: root.navigation.slideMilliseconds
                    easing.type: Easing.OutCubic
                }
            }
            Behavior on opacity {
                enabled: root.reduceMotion || root.navigation.sliding
                NumberAnimation {
                    duration: root.navigation.slideMilliseconds
                    easing.type: Easing.OutCubic
                }
            }

            Loader {
                id: loader
                anchors.fill: parent
                Component.onCompleted: {
                    const common = {
                        navigation: root.navigation
                    }
                    if (slot.index === 0) {
                        loader.setSource("AddLightHub.qml", common)
                        return
                    }
                    switch (slot.page.kind) {
                    case "pair":
                        loader.setSource("BrandPicker.qml", common)
                        break
                    case "brand":
                        common.brand = slot.page.brand
                        loader.setSource("BrandPage.qml", common)
                        break
                    case "cloud":
                        common.sidus = root.sidus
                        loader.setSource("AmaranAccountPanel.qml", common)
                        break
                    case "network":
                        common.subnets = root.subnets
                        loader.setSource("NetworkSubnetPanel.qml", common)
                        break
                    case "tuyaGuide":
                        common.form = slot.page.form
                        loader.setSource("TuyaKeyGuidePage.qml", common)
                        break
                    case "tinyTuyaGuide":
                        loader.setSource("TinyTuyaGuidePage.qml", common)
                        break
                    default:
                        common.kind = slot.page.kind
                        loader.setSource("PlaceholderPage.qml", common)
                        break
                    }
                }
            }
            Binding {
                target: loader.item
                property: "onTop"
                value: slot.place.onTop
                when: loader.item !== null && slot.index > 0
            }

            // A pushed page comes in from the right edge, or fades in under reduce motion.
            NumberAnimation {
                id: entering
                target: slot
                property: root.reduceMotion ? "opacity" : "x"
                from: root.reduceMotion ? 0 : 640
                to: root.reduceMotion ? 1 : 0
                duration: root.navigation.slideMilliseconds
                easing.type: Easing.OutCubic
            }
            Component.onCompleted: if (index > 0) entering.start()
        }
    }
}
