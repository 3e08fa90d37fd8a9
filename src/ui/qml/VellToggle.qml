import QtQuick
import Kestrove.Vell
import QtQuick.Layouts

// A settings row with a switch bound to `target[key]`. A click writes through the bridge and then binds the
// switch to the bridge again, so a refused write shows the model's value.
VellRow {
    id: root

    property string title
    required property QtObject target
    required property string key

    text: title

    VellSwitch {
        id: toggle
        objectName: "toggleSwitch"
        // disabled with its row, in its own right: assistive technologies read only that
        enabled: root.enabled
        text: root.title
        detail: root.detail
        checked: root.target ? root.target[root.key] : false
        onToggled: {
            root.target[root.key] = checked;
            checked = Qt.binding(() => root.target ? root.target[root.key] : false);
        }
    }
}
