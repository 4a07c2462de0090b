// The flyout's root view: the header over the selected tab's pane, whose height follows what the
// panes report (the C++ model keeps and clamps those heights). The window takes this item's size.
import QtQuick
import QtQuick.Controls

Item {
    id: root

    required property QtObject flyout
    readonly property real cap: 508

    implicitWidth: 450
    // The effect picker lies inside the window, which grows while it would reach past it.
    implicitHeight: Math.max(header.height + pane.height,
                             effectPicker.visible ? effectPicker.y + effectPicker.height + 8 : 0)
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: palette.window
        border.color: palette.mid
        border.width: 1
    }

    FlyoutHeader {
        id: header
        objectName: "header"
        width: 450
        // A measurement shows nothing but the Looks pane.
        visible: !root.flyout.isMeasuring
        height: visible ? implicitHeight : 0
        tab: root.flyout.tab
        looksAvailable: root.flyout.looksAvailable
        scenesAvailable: root.flyout.scenesAvailable
        hasLights: !root.flyout.hasNoLights
        allLights: root.flyout.allLights
        onTabChosen: (tab) => root.flyout.chooseTab(tab)
        onAddLight: root.flyout.addLight()
        onMoreRequested: (anchor) => {
            const at = anchor.mapToGlobal(0, anchor.height)
            root.flyout.showMore(Math.round(at.x), Math.round(at.y))
        }
    }

    Item {
        id: pane
        objectName: "pane"
        anchors.top: header.bottom
        width: 450
        height: root.flyout.paneHeight
        clip: true
        Behavior on height {
            enabled: root.flyout.paneAnimates
            NumberAnimation { duration: 300; easing.type: Easing.InOutQuad }
        }

        Item {
            id: lightsLayer
            objectName: "lightsLayer"
            width: 450
            height: root.flyout.hasNoLights ? 320 : root.cap
            // Kept in the tree while another tab shows, so its state survives the switch.
            opacity: root.flyout.tab === "lights" ? 1 : 0
            enabled: opacity === 1
            Accessible.ignored: !enabled

            EmptyState {
                objectName: "emptyState"
                visible: root.flyout.hasNoLights
                anchors.fill: parent
                helpUrl: root.flyout.helpUrl
                onAddLight: root.flyout.addLight()
                onOpenHelp: root.flyout.openHelp()
            }

            Column {
                visible: !root.flyout.hasNoLights
                width: 450
                height: parent.height

                Item {
                    id: notices
                    objectName: "notices"
                    visible: root.flyout.showsNotice
                    width: 450
                    height: visible ? noticeColumn.implicitHeight + 8 : 0
                    onHeightChanged: if (visible) root.flyout.setNoticeHeight(height)

                    Column {
                        id: noticeColumn
                        x: 8
                        y: 8
                        width: 434
                        spacing: 8
                        FlyoutNotice {
                            objectName: "usbOnlyNotice"
                            visible: root.flyout.hasUsbOnlyNotice
                            width: 434
                            title: root.flyout.usbOnlyNoticeTitle
                            message: root.flyout.usbOnlyNoticeMessage
                            actions: ["Dismiss"]
                            onActionTriggered: root.flyout.dismissUsbOnlyNotice()
                        }
                    }
                }

                LightList {
                    flyout: root.flyout
                    width: 450
                    height: parent.height - notices.height
                    model: root.flyout.navRows
                    scrolls: root.flyout.lightListScrolls
                    onContentHeightReported: (h, animated) => root.flyout.takeLightList(h, animated)
                    onEffectsRequested: (light, anchor) => effectPicker.openFor(light, anchor)
                }
            }
        }
    }

    EffectPicker {
        id: effectPicker
        parent: Overlay.overlay
        store: root.flyout.effects
    }
}
