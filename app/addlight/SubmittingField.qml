// A text field whose Return runs its own action (`accepted`): it claims the key ahead of the
// window's shortcuts, so a prominent step button takes Return only from fields without one.
import QtQuick
import QtQuick.Controls

TextField {
    Keys.onShortcutOverride: (event) => {
        event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    }
}
