// The bottom of the Looks picture: the state pill while lighting, the framing pill while getting
// ready.
import QtQuick
import QtQuick.Controls
import Lumora.Stores

Item {
    id: root

    required property LightingStore store
    required property int step
}
