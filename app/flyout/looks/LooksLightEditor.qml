// The editor of one light, shown in the Looks picture's popover.
import QtQuick
import QtQuick.Controls
import Lumora.Stores

Item {
    id: root

    required property LightingStore store
    required property string editorID
    // The light store's light with the editor's id; null when it left the list.
    required property NativeLight light
}
