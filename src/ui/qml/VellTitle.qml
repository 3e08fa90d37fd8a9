import QtQuick
import Kestrove.Vell

// The display title: black italic, tracked tight, near-white, one line that shrinks to 0.8, then elides.
VellText {
    size: 21
    baseFont: VellStyle.titleFont(size)
    color: VellStyle.grey(0.975, 1)
    minimumScale: 0.8
    leftPadding: 2
    rightPadding: 2
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
