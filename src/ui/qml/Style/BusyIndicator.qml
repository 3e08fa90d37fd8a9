import QtQuick
import QtQuick.Templates as T
import Kestrove.Vell

// A small spinner.
T.BusyIndicator {
    id: control

    implicitWidth: 16
    implicitHeight: 16
    padding: 0
    Accessible.ignored: !visible

    contentItem: VellSpinner {
        running: control.running
    }
}
