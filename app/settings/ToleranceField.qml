// One tolerance's text field: shows the value in the user's number format and commits on Return
// and when it loses the keyboard; what it sends comes back with the next snapshot.
import QtQuick
import QtQuick.Controls
import Lumora.Settings

TextField {
    id: field

    required property PreferencesLightingViewController controller
    required property string title
    required property string verb
    required property double value
    // Typed into since it last showed a value.
    property bool edited: false

    width: 44
    horizontalAlignment: TextInput.AlignRight
    selectByMouse: true
    Accessible.name: field.title

    function show() {
        field.text = field.controller.format(field.value)
        field.edited = false
    }
    function commit() {
        field.text = field.controller.commit(field.verb, field.text, field.value)
        field.edited = false
    }

    onValueChanged: field.show()
    Component.onCompleted: field.show()
    onTextEdited: field.edited = true
    onAccepted: field.commit()
    onActiveFocusChanged: if (!field.activeFocus && field.edited) field.commit()
}
