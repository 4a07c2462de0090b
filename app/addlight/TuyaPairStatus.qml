// The pairing's status: the engine's message in red once pairing failed, as a note while it
// connects.
import QtQuick
import Lumora.AddLight

StepStatus {
    required property TuyaPairStore pair

    objectName: "pairStatus"
    error: pair.state === 5 ? pair.message : ""
    note: pair.state === 3 ? pair.message : ""
}
