import QtQuick
import Kestrove.Vell

// The brand picture, or the snowflake.
VellIcon {
    property real size: 34

    implicitWidth: size
    implicitHeight: size
    resource: "brand"
    fallback: "snowflake"
}
