// The Smart Life maker page as the page registry makes it: the pairing page over the app's one
// Tuya pairing store.
import QtQuick
import Lumora.AddLight

TuyaPairPanel {
    pair: TuyaPairing.store
}
