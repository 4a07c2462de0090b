// The editor of one face region, shown in the Looks picture's popover.
import QtQuick
import QtQuick.Controls
import Lumora.Stores

Item {
    id: root

    required property LightingStore store
    required property string editorID
    required property int index
}
