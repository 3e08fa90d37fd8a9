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
        text: root.title
        checked: root.target ? root.target[root.key] : false
        onToggled: {
            root.target[root.key] = checked;
            checked = Qt.binding(() => root.target ? root.target[root.key] : false);
        }
    }
}
