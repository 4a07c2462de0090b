// A scene card's menu, built anew each time from the entries the grid describes; what waits for
// the menu to close runs once it has.
import QtQuick
import QtQuick.Controls
import Lumora.Flyout

Menu {
    id: root

    required property SceneGrid grid
    // [{kind, title, enabled, checkable, checked, path, children}], as the grid gives them.
    required property var entries

    objectName: "sceneMenu"
    implicitWidth: Math.max(180, contentWidth)
    onClosed: {
        root.grid.menuClosed()
        root.destroy()
    }

    function fill(menu, entries) {
        for (const e of entries) {
            if (e.kind === "separator") {
                menu.addItem(separator.createObject(null))
            } else if (e.kind === "submenu") {
                const sub = submenu.createObject(null, { title: e.title })
                root.fill(sub, e.children)
                menu.addMenu(sub)
            } else {
                menu.addItem(entry.createObject(null, {
                    text: e.title, enabled: e.enabled, checkable: e.checkable,
                    checked: e.checked, path: e.path
                }))
            }
        }
    }
    Component.onCompleted: root.fill(root, root.entries)

    Component {
        id: entry
        MenuItem {
            id: entryItem
            property string path
            objectName: "menuEntry-" + entryItem.text
            onTriggered: root.grid.chooseMenuEntry(entryItem.path)
        }
    }
    Component {
        id: separator
        MenuSeparator {}
    }
    Component {
        id: submenu
        Menu {
            id: sub
            objectName: "submenu-" + sub.title
            implicitWidth: Math.max(180, sub.contentWidth)
        }
    }
}
